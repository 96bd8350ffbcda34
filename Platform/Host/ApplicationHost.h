#pragma once

#include "Platform/Render/Bitmap.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UITextInput.h"

#include <memory>
#include <optional>
#include <string>

// What every host does for the application, whatever drives it: launching
// with the delegate, the life-cycle events in the platform's order (each
// told to the delegate, then posted), touches into the window stack,
// keyboard text into the first responder, rendering the screen and handing
// URLs to the system.
//
// A host is the only owner of the application's run: making one resets the
// shared application, and so does destroying it.
class ApplicationHost {
public:
    ApplicationHost();
    virtual ~ApplicationHost();
    ApplicationHost(const ApplicationHost&) = delete;
    ApplicationHost& operator=(const ApplicationHost&) = delete;

    UIApplication& application() const { return *_application; }

    // Makes the delegate the application's, runs its launch (the
    // application is inactive meanwhile), posts the launch notification and
    // becomes active. Returns what the delegate's launch returned.
    bool launch(std::shared_ptr<UIApplicationDelegate> delegate, const NSDictionaryOptions& options = {});
    bool isTerminated() const { return _terminated; }

    // Life cycle. Each does nothing when the application is not in the state
    // it leaves: becoming active needs inactive (a background application
    // first enters the foreground), resigning needs active.
    void becomeActive();
    void resignActive();
    // Resigns active first when needed.
    void enterBackground();
    // Leaves the background for inactive; becomeActive() follows it.
    void enterForeground();
    // Enters the background when needed (resigning active first), then tells
    // the delegate and posts that the application will terminate. Once only.
    void terminate();

    // Touches at screen points (mouse, test driver); see UIApplication.
    UIApplication::TouchID touchDown(CGPoint point);
    void touchMove(UIApplication::TouchID touch, CGPoint point);
    void touchUp(UIApplication::TouchID touch, CGPoint point);
    void touchCancel(UIApplication::TouchID touch);
    // The pointer's scroll wheel turned at a screen point: `delta` in wheel
    // steps, y positive away from the user, x positive to the right. Whether
    // a view was under the pointer.
    bool scrollWheel(CGPoint point, CGPoint delta);

    // The Escape key: what the topmost cancel-like control does (see
    // UIApplication::performEscape). Whether something took it.
    bool performEscape();
    // The user closes the window (the window manager's close, Ctrl+Q or
    // Ctrl+W): the application terminates, through resigning and the
    // background, as when it is left on a phone.
    virtual void closeWindow() { terminate(); }

    // Keyboard input for the first responder, when it takes text. Return
    // whether someone took it.
    bool insertText(const std::string& text);
    bool deleteBackward();
    bool deleteForward();
    bool moveCaret(UITextCaretMove move, bool extendSelection);
    // Text an input method is composing (shown at the caret, not yet typed;
    // "" ends the composition), with its own caret in UTF-16 units. The
    // committed text then comes as insertText.
    bool setMarkedText(const std::string& text, size_t caret);
    // Whether the first responder shows a composition now.
    bool isComposing() const;
    // Where the first responder's caret is on the screen, while it edits.
    std::optional<CGRect> caretRectOnScreen() const;
    // The edit commands (Ctrl+A, C, X, V) for the first responder, when it
    // answers to them.
    enum class EditAction { SelectAll, Copy, Cut, Paste };
    bool performEditAction(EditAction action);
    bool paste() { return performEditAction(EditAction::Paste); }

    // The whole screen as it stands now (laying out what waits for layout).
    std::shared_ptr<Bitmap> renderScreen(double scale) const;
    // A PNG of the screen; false when it could not be written. Creates the
    // folder it goes into.
    bool saveScreenshot(const std::string& path, double scale) const;

    // The URLs the application may hand to the system: http, https and
    // mailto, with something after the scheme.
    static bool isOpenableURL(const std::string& url);

    // URLs opened into the application (a login coming back from the
    // browser): absolute URLs of a scheme the bundle registers, printable
    // ASCII, up to this length.
    static constexpr size_t kMaxApplicationURLLength = 8 * 1024;
    static bool isApplicationURL(const std::string& url);
    // Hands such a URL to the delegate's applicationOpenURL, with no source
    // application; whether it took it. Refuses any other URL, and any URL
    // before launch or after termination.
    bool openApplicationURL(const std::string& url);

protected:
    // Carries out openURL for an openable URL; the headless host opens
    // nothing and answers false.
    virtual bool openURL(const std::string& url) { return false; }
    // The application resigned active and keeps its scheduled notifications
    // in a file: the notification agent should deliver them from now on.
    virtual void notificationDeliveryHandedOff() { }

private:
    void post(const char* name);

    std::shared_ptr<UIApplication> _application;
    bool _launched = false;
    bool _terminated = false;
};
