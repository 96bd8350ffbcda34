/*
 * Drives a headless copy of the application through the user's inputs on the run loop's manual
 * clock. The constructor makes a temporary home folder, points NSSetHomeDirectory at it and
 * creates the HeadlessHost; the destructor undoes these in reverse. Every search starts from the
 * host application's windows and walks each view tree; taps, holds, drags and keyboard input pass
 * through the host's event calls, move the clock with advance() and end with settle(), so what the
 * input triggers has run before the call returns. Failures throw with a dump of the view tree so
 * the test report shows the screen.
 */
#include "support/TestDriver.h"

#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIPasteboard.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

#include <cxxabi.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

// Returns the ZUMI_SCREENSHOT_DIR macro fixed at compile time.
std::string defaultScreenshotFolder() { return ZUMI_SCREENSHOT_DIR; }

namespace {

// Launches like the application's delegate would: a window of the screen's
// size holding the controller, made key during the launch.
class RootControllerDelegate final : public UIApplicationDelegate {
public:
    explicit RootControllerDelegate(std::shared_ptr<UIViewController> controller)
        : _controller(std::move(controller))
    {
    }
    // Fills the public window field, which launchWithRootViewController reads once launch has
    // returned.
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, const NSDictionaryOptions&) override
    {
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setRootViewController(_controller);
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<UIWindow> window;

private:
    std::shared_ptr<UIViewController> _controller;
};

// Gives the demangled dynamic type name, or the raw mangled name when demangling fails; std::free
// on a null result does nothing.
std::string className(const UIView& view)
{
    const char* mangled = typeid(view).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return name;
}

// Prints with %g and turns magnitudes below 1e-9 into 0, so that float noise such as -3e-12 prints
// as "0" in dumps and messages.
std::string number(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", std::abs(v) < 1e-9 ? 0.0 : v);
    return buffer;
}

// Escapes only newline, double quote and backslash, so a"b becomes "a\"b"; other control
// characters pass through as they are.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

// Uses the image's name when it has one, otherwise its size, such as <40x30>; the image must not
// be null, and every caller checks this first.
std::string imageName(const std::shared_ptr<UIImage>& image)
{
    if (!image->name().empty())
        return image->name();
    return "<" + number(image->size().width) + "x" + number(image->size().height) + ">";
}

// Splits UTF-8 text into characters (whole sequences).
std::vector<std::string> characters(const std::string& text)
{
    std::vector<std::string> out;
    // A continuation byte (10xxxxxx) joins the previous entry, and any other byte starts a new
    // one, so a two-byte sequence such as é yields one entry; a continuation byte at the very
    // start stands alone.
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80 && !out.empty())
            out.back() += char(c);
        else
            out.emplace_back(1, char(c));
    }
    return out;
}

std::string makeHomeFolder()
{
    // mkdtemp replaces the XXXXXX in the buffer in place, so on success pattern holds the path of
    // the folder it made; on failure errno goes into the system_error.
    std::string pattern = (std::filesystem::temp_directory_path() / "zumi-driver-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "cannot make a home folder for the test driver");
    return pattern;
}

} // namespace

TestDriver::TestDriver(std::string screenshotFolder)
    : _screenshotFolder(std::move(screenshotFolder))
{
    // Checked before anything is made, so a driver on a real clock throws without leaving a folder
    // behind.
    if (!NSRunLoop::mainRunLoop().hasManualClock())
        throw std::logic_error("the test driver runs on the run loop's manual clock");
    _home = makeHomeFolder();
    NSSetHomeDirectory(_home);
    // The host is created only after the home directory points at the fresh folder.
    _host = std::make_unique<HeadlessHost>();
}

TestDriver::~TestDriver()
{
    // The host goes first and the kept windows after it, and only then is the home directory
    // cleared and its folder deleted; the error_code keeps remove_all from throwing out of the
    // destructor.
    _host.reset();
    _windows.clear();
    NSSetHomeDirectory("");
    std::error_code ec;
    std::filesystem::remove_all(_home, ec);
}

bool TestDriver::launch(std::shared_ptr<UIApplicationDelegate> delegate, const NSDictionaryOptions& options)
{
    bool result = _host->launch(std::move(delegate), options);
    // Lets work the launch scheduled for now run before the host's result is returned.
    settle();
    return result;
}

std::shared_ptr<UIWindow> TestDriver::launchWithRootViewController(std::shared_ptr<UIViewController> controller)
{
    auto delegate = std::make_shared<RootControllerDelegate>(std::move(controller));
    launch(delegate);
    // The driver holds its own reference to the window so that the window outlives the delegate.
    _windows.push_back(delegate->window);
    return delegate->window;
}

// A null delegate launches the application with no windows; tests add them with showWindow.
void TestDriver::launchBare() { launch(nullptr); }

std::shared_ptr<UIWindow> TestDriver::showWindow()
{
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    _windows.push_back(window);
    return window;
}

// Finding

CGRect TestDriver::screenFrame(const UIView& view)
{
    // Converts the bounds to window coordinates (a null target view), then applies the window
    // layer's transform to its superlayer. A window has no window(), so it uses its own layer, and
    // a view outside any window stays in its root's coordinates.
    CGRect rect = view.convertRectToView(view.bounds(), nullptr);
    if (auto window = view.window())
        rect = CGRectApplyAffineTransform(rect, window->layer()->modelState().toSuperlayer());
    else if (auto self = dynamic_cast<const UIWindow*>(&view))
        rect = CGRectApplyAffineTransform(rect, self->layer()->modelState().toSuperlayer());
    return rect;
}

bool TestDriver::isVisible(const UIView& view) const
{
    const UIView* top = nullptr;
    // Walks from the view up to its root and fails on the first hidden ancestor or one with alpha
    // at or below 0.01; top ends as the root.
    for (const UIView* v = &view; v;) {
        if (v->isHidden() || v->alpha() <= 0.01)
            return false;
        top = v;
        auto parent = v->superview();
        v = parent.get();
    }
    auto window = dynamic_cast<const UIWindow*>(top);
    if (!window)
        return false;
    bool shown = false;
    // The root must be one of the application's current windows, not merely a UIWindow.
    for (auto& w : _host->application().windows())
        shown = shown || w.get() == window;
    return shown && !CGRectIsEmpty(visibleRect(view));
}

CGRect TestDriver::visibleRect(const UIView& view)
{
    // Clips to the screen first and then to each clipping ancestor in turn, stopping early once
    // nothing is left.
    CGRect rect = CGRectIntersection(screenFrame(view), UIScreen::mainScreen()->bounds());
    for (auto parent = view.superview(); parent && !CGRectIsEmpty(rect); parent = parent->superview())
        if (parent->clipsToBounds())
            rect = CGRectIntersection(rect, screenFrame(*parent));
    return rect;
}

std::vector<std::shared_ptr<UIView>> TestDriver::findAll(const Predicate& predicate, Visibility visibility) const
{
    std::vector<std::shared_ptr<UIView>> found;
    // A view that fails the predicate or is invisible is still walked into, because its subviews
    // are checked one by one; iteration runs over a copy of the subview list, so a predicate that
    // edits the tree does not disturb the walk.
    std::function<void(const std::shared_ptr<UIView>&)> walk = [&](const std::shared_ptr<UIView>& view) {
        if (predicate(*view) && (visibility == Visibility::IncludeHidden || isVisible(*view)))
            found.push_back(view);
        auto subviews = view->subviews();
        for (auto& sub : subviews)
            walk(sub);
    };
    auto windows = _host->application().windows();
    // Walks the last window in the application's list first.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        walk(*it);
    return found;
}

std::shared_ptr<UIView> TestDriver::find(const Predicate& predicate, Visibility visibility) const
{
    // Runs the whole walk and keeps the first match in walk order.
    auto all = findAll(predicate, visibility);
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<UIView> TestDriver::findByAccessibilityLabel(const std::string& label, Visibility visibility) const
{
    return find([&](UIView& v) { return v.accessibilityLabel() == label; }, visibility);
}

std::shared_ptr<UIView> TestDriver::findByText(const std::string& text, Visibility visibility) const
{
    return find(
        [&](UIView& v) {
            if (auto button = dynamic_cast<UIButton*>(&v))
                return button->currentTitle() == text;
            if (auto label = dynamic_cast<UILabel*>(&v))
                return label->text() == text;
            return false;
        },
        visibility);
}

std::shared_ptr<UIView> TestDriver::findByTag(long tag, Visibility visibility) const
{
    return find([&](UIView& v) { return v.tag() == tag; }, visibility);
}

std::shared_ptr<UIView> TestDriver::require(const std::shared_ptr<UIView>& view, const std::string& what) const
{
    // The dump includes hidden views, so a message also shows views that exist but do not count as
    // visible.
    if (!view)
        throw std::runtime_error("no visible view " + what + " on screen:\n" + dumpViewTree());
    return view;
}

CGPoint TestDriver::visibleCentre(const UIView& view) const
{
    // Uses the centre of the on-screen part, not of the frame: on a 320-point-wide screen, a view
    // spanning x 300 to 400 is tapped at x 310.
    CGRect rect = visibleRect(view);
    if (CGRectIsEmpty(rect))
        throw std::runtime_error("the view " + className(view) + " is off screen:\n" + dumpViewTree());
    return { CGRectGetMidX(rect), CGRectGetMidY(rect) };
}

// Acting

void TestDriver::tapAt(CGPoint point) { holdAt(point, kTapDuration); }

void TestDriver::tap(const std::shared_ptr<UIView>& view)
{
    if (!view)
        throw std::invalid_argument("tap: no view");
    // A null view throws invalid_argument, while an invisible one throws runtime_error with the
    // tree.
    if (!isVisible(*view))
        throw std::runtime_error("tap: " + className(*view) + " is not visible:\n" + dumpViewTree());
    tapAt(visibleCentre(*view));
}

// findByText searches visible views only, so a hidden match counts as none.
void TestDriver::tapText(const std::string& text) { tap(require(findByText(text), "with the text " + quoted(text))); }

void TestDriver::tapAccessibilityLabel(const std::string& label)
{
    tap(require(findByAccessibilityLabel(label), "labelled " + quoted(label)));
}

void TestDriver::holdAt(CGPoint point, double seconds)
{
    auto touch = _host->touchDown(point);
    // Time moves while the finger is down, so timers that run during the touch, such as long-press
    // timers, can fire before it lifts.
    advance(seconds);
    _host->touchUp(touch, point);
    settle();
}

void TestDriver::hold(const std::shared_ptr<UIView>& view, double seconds)
{
    // A null view and an invisible one give the same error here.
    if (!view || !isVisible(*view))
        throw std::runtime_error("hold: the view is not visible:\n" + dumpViewTree());
    holdAt(visibleCentre(*view), seconds);
}

void TestDriver::twoFingerTapAt(CGPoint first, CGPoint second)
{
    // Both touches are down before the clock moves, and they lift in the same order.
    auto one = _host->touchDown(first);
    auto two = _host->touchDown(second);
    advance(kTapDuration);
    _host->touchUp(one, first);
    _host->touchUp(two, second);
    settle();
}

bool TestDriver::scrollWheelAt(CGPoint point, double steps)
{
    // The steps become the vertical delta, with no horizontal movement.
    const bool taken = _host->scrollWheel(point, { 0, steps });
    settle();
    return taken;
}

void TestDriver::dragAlong(const std::vector<CGPoint>& path, double seconds, int stepsPerSegment)
{
    if (path.empty())
        throw std::invalid_argument("drag: empty path");
    // A single point is held still for the whole time.
    if (path.size() == 1) {
        holdAt(path.front(), seconds);
        return;
    }
    // The clock advances before each move, so the move at f = 1 lands exactly on the segment's
    // end. For example, 3 points, 0.8 s and 4 steps per segment give 8 steps of 0.1 s, with moves
    // at fractions 0.25, 0.5, 0.75 and 1 of each segment.
    stepsPerSegment = std::max(stepsPerSegment, 1);
    const size_t steps = (path.size() - 1) * size_t(stepsPerSegment);
    const double dt = seconds / double(steps);
    auto touch = _host->touchDown(path.front());
    for (size_t segment = 0; segment + 1 < path.size(); ++segment) {
        CGPoint a = path[segment], b = path[segment + 1];
        for (int step = 1; step <= stepsPerSegment; ++step) {
            double f = double(step) / stepsPerSegment;
            advance(dt);
            _host->touchMove(touch, { a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f });
        }
    }
    _host->touchUp(touch, path.back());
    settle();
}

// A single segment with the default 4 steps.
void TestDriver::swipe(CGPoint from, CGPoint to, double seconds) { dragAlong({ from, to }, seconds); }

void TestDriver::typeText(const std::string& text)
{
    // Characters go in one at a time; on the first refusal it throws, and the characters already
    // inserted stay inserted. Empty text only settles.
    for (auto& character : characters(text))
        if (!_host->insertText(character))
            throw std::runtime_error("typeText: nothing on screen takes text");
    settle();
}

void TestDriver::pressBackspace(int times)
{
    // A count of zero or less inserts nothing and only settles.
    for (int i = 0; i < times; ++i)
        if (!_host->deleteBackward())
            throw std::runtime_error("pressBackspace: nothing on screen takes text");
    settle();
}

void TestDriver::paste(const std::string& text)
{
    // Replaces whatever the general pasteboard held.
    UIPasteboard::generalPasteboard()->setString(text);
    if (!_host->paste())
        throw std::runtime_error("paste: nothing on screen takes a paste");
    settle();
}

void TestDriver::compose(const std::string& text)
{
    // The selection position is the full length as NSStringLength counts it, which places the
    // composing caret at the end of the marked text.
    if (!_host->setMarkedText(text, NSStringLength(text)))
        throw std::runtime_error("compose: nothing on screen edits text");
    settle();
}

void TestDriver::commit(const std::string& text)
{
    // Unlike typeText, the whole string goes in as a single insertion.
    if (!_host->insertText(text))
        throw std::runtime_error("commit: nothing on screen takes text");
    settle();
}

void TestDriver::advance(double seconds) { NSRunLoop::mainRunLoop().advance(seconds); }

// Advancing by zero runs everything due at the current time without moving the clock.
void TestDriver::settle() { NSRunLoop::mainRunLoop().advance(0); }

// Reading

std::string TestDriver::dumpViewTree(Visibility visibility) const
{
    std::ostringstream out;
    std::function<void(const UIView&, int)> dump = [&](const UIView& view, int depth) {
        // With VisibleOnly, an invisible view is left out together with its whole subtree.
        if (visibility == Visibility::VisibleOnly && !isVisible(view))
            return;
        CGRect f = screenFrame(view);
        out << std::string(size_t(depth) * 2, ' ') << className(view) << " (" << number(f.origin.x) << ", "
            << number(f.origin.y) << ", " << number(f.size.width) << ", " << number(f.size.height) << ")";
        if (view.isHidden())
            out << " hidden";
        if (view.alpha() != 1)
            out << " alpha=" << number(view.alpha());
        if (auto label = dynamic_cast<const UILabel*>(&view); label && label->text())
            out << " text=" << quoted(*label->text());
        if (auto button = dynamic_cast<const UIButton*>(&view)) {
            if (auto title = button->currentTitle())
                out << " title=" << quoted(*title);
            if (auto image = button->currentImage())
                out << " image=" << imageName(image);
            if (auto background = button->currentBackgroundImage())
                out << " background=" << imageName(background);
            if (button->isHighlighted())
                out << " highlighted";
            if (button->isSelected())
                out << " selected";
            if (!button->isEnabled())
                out << " disabled";
        }
        if (auto imageView = dynamic_cast<const UIImageView*>(&view))
            if (auto image = imageView->displayedImage())
                out << " image=" << imageName(image);
        if (view.accessibilityLabel())
            out << " label=" << quoted(*view.accessibilityLabel());
        if (view.tag() != 0)
            out << " tag=" << view.tag();
        out << "\n";
        auto subviews = view.subviews();
        for (auto& sub : subviews)
            dump(*sub, depth + 1);
    };
    // Windows are dumped in the application's list order, the reverse of the order findAll
    // searches them.
    for (auto& window : _host->application().windows())
        dump(*window, 0);
    return out.str();
}

std::string TestDriver::saveScreenshot(const std::string& name, double scale)
{
    // The folder is not created here; the name is joined to it as given.
    std::string path = _screenshotFolder + "/" + name + ".png";
    if (!_host->saveScreenshot(path, scale))
        throw std::runtime_error("cannot write the screenshot " + path);
    return path;
}
