#pragma once

#include "Platform/Host/HeadlessHost.h"
#include "Platform/Render/CGGeometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIView;
class UIViewController;
class UIWindow;

// Where screenshots go unless a driver is told otherwise: the test build's
// screenshots/ folder.
std::string defaultScreenshotFolder();

// Drives the application the way a person would, on the virtual clock: it
// launches it headless in a fresh home folder, finds what stands on screen,
// taps, holds, swipes, drags and types, moves time on, and shows the screen
// as text or as a PNG.
//
// The run loop must be on a manual clock (the tests' set-up puts it there).
// Failures to find or reach a view throw std::runtime_error with the view
// tree in the message, which a test framework reports as a failure.
class TestDriver {
public:
    explicit TestDriver(std::string screenshotFolder = defaultScreenshotFolder());
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    HeadlessHost& host() { return *_host; }
    // The fresh home folder the application runs in (removed afterwards).
    const std::string& homeFolder() const { return _home; }

    // Launching: the application's delegate; or a bare launch with a window
    // holding the controller; or a bare launch the test adds windows to.
    bool launch(std::shared_ptr<UIApplicationDelegate> delegate, const NSDictionaryOptions& options = {});
    std::shared_ptr<UIWindow> launchWithRootViewController(std::shared_ptr<UIViewController> controller);
    void launchBare();
    // A shown key window of the screen's size (the driver keeps it).
    std::shared_ptr<UIWindow> showWindow();

    // Finding. Views are visible when they and their ancestors are shown
    // (not hidden, alpha above 0.01) in a shown window and some of them lies
    // on the screen, inside every ancestor that clips to its bounds. Searches walk the windows front to back, each depth
    // first in subview order (a view before what it holds).
    enum class Visibility { VisibleOnly, IncludeHidden };
    using Predicate = std::function<bool(UIView&)>;
    std::vector<std::shared_ptr<UIView>> findAll(const Predicate& predicate,
        Visibility visibility = Visibility::VisibleOnly) const;
    std::shared_ptr<UIView> find(const Predicate& predicate, Visibility visibility = Visibility::VisibleOnly) const;
    std::shared_ptr<UIView> findByAccessibilityLabel(const std::string& label,
        Visibility visibility = Visibility::VisibleOnly) const;
    // A button's current title or a label's text.
    std::shared_ptr<UIView> findByText(const std::string& text, Visibility visibility = Visibility::VisibleOnly) const;
    std::shared_ptr<UIView> findByTag(long tag, Visibility visibility = Visibility::VisibleOnly) const;
    // Views whose dynamic type is T or derives from it.
    template <class T>
    std::vector<std::shared_ptr<T>> findAllOfClass(Visibility visibility = Visibility::VisibleOnly) const
    {
        std::vector<std::shared_ptr<T>> found;
        for (auto& view : findAll([](UIView& v) { return dynamic_cast<T*>(&v) != nullptr; }, visibility))
            found.push_back(std::dynamic_pointer_cast<T>(view));
        return found;
    }
    template <class T>
    std::shared_ptr<T> findOfClass(Visibility visibility = Visibility::VisibleOnly) const
    {
        auto all = findAllOfClass<T>(visibility);
        return all.empty() ? nullptr : all.front();
    }
    bool isVisible(const UIView& view) const;
    // The view's frame in screen coordinates.
    static CGRect screenFrame(const UIView& view);
    // The part of it on the screen and inside the ancestors that clip.
    static CGRect visibleRect(const UIView& view);

    // Acting. A tap is a touch down and, 0.05 s later on the clock, up at the
    // same point; the touch lands wherever hit-testing puts it, as a finger's
    // would. Taps on a view go to its visible centre.
    static constexpr double kTapDuration = 0.05;
    void tapAt(CGPoint point);
    void tap(const std::shared_ptr<UIView>& view);
    // Taps the visible view with that button title or label text; throws when
    // there is none.
    void tapText(const std::string& text);
    void tapAccessibilityLabel(const std::string& label);
    // Down, held still for `seconds`, up.
    void holdAt(CGPoint point, double seconds);
    void hold(const std::shared_ptr<UIView>& view, double seconds);
    // Down at the first point, moving through the others in equal steps of
    // time over `seconds`, up at the last.
    void dragAlong(const std::vector<CGPoint>& path, double seconds, int stepsPerSegment = 4);
    // A straight drag of `seconds` (0.15 s: a quick flick).
    void swipe(CGPoint from, CGPoint to, double seconds = 0.15);
    // Two fingers down together at the points and up kTapDuration later.
    void twoFingerTapAt(CGPoint first, CGPoint second);
    // The pointer's scroll wheel turned `steps` (positive away from the
    // user) over a point; whether a view was there to take it.
    bool scrollWheelAt(CGPoint point, double steps);
    // Keyboard input into the first responder, a character (UTF-8 sequence)
    // at a time; throws when nothing takes text.
    void typeText(const std::string& text);
    void pressReturn() { typeText("\n"); }
    void pressBackspace(int times = 1);
    // Puts the text on the general pasteboard and pastes it into the first
    // responder; throws when nothing takes a paste.
    void paste(const std::string& text);
    // An input method at work: `compose` shows text being composed at the
    // caret (as the window's editing events do, its own caret at its end),
    // `commit` types the finished text in its place. Throw when nothing
    // edits text.
    void compose(const std::string& text);
    void commit(const std::string& text);

    // Time.
    void advance(double seconds);
    // Lets everything due now run, and lays out.
    void settle();

    // Reading the screen. One line per view, indented by depth: class, frame
    // in screen coordinates, hidden, alpha, text, title, image name,
    // accessibility label, tag.
    std::string dumpViewTree(Visibility visibility = Visibility::IncludeHidden) const;
    // Saves the screen as <folder>/<name>.png and returns the path; throws
    // when it cannot be written.
    std::string saveScreenshot(const std::string& name, double scale = 2);

private:
    std::shared_ptr<UIView> require(const std::shared_ptr<UIView>& view, const std::string& what) const;
    CGPoint visibleCentre(const UIView& view) const;

    std::string _home;
    std::string _screenshotFolder;
    std::unique_ptr<HeadlessHost> _host;
    std::vector<std::shared_ptr<UIWindow>> _windows;
};
