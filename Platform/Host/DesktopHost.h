#pragma once

#include "Platform/Host/ApplicationHost.h"
#include "Platform/Host/DesktopApplication.h"

#include <SDL.h>

class DesktopBus;
class UILocalNotification;

#include <functional>
#include <memory>
#include <optional>
#include <string>


// The application in a real window: 320 × 480 points, drawn at 2 pixels a
// point where the display is dense. The mouse is the finger (the right
// button two fingers side by side, the wheel the pointer's scroll wheel),
// the keyboard the soft keyboard; focus, minimising and closing the window are the
// application's activation, background and termination. The run loop runs on
// the real clock, sleeping in the window system's event wait until an event,
// the next timed call or a call posted from another thread; the screen is
// drawn again only when something on it changed or an animation runs.
class DesktopHost : public ApplicationHost {
public:
    static constexpr const char* kTitle = "ZUMI";
    static constexpr double kFrameInterval = 1.0 / 60;
    // The sizes of the icon the window carries, for the desktop to choose
    // from (title bar, task switcher, dock).
    static constexpr int kWindowIconSizes[] = { 16, 32, 48, 64 };

    DesktopHost();
    ~DesktopHost() override;

    // Opens the window on a real display. False, with the reason in
    // error(), when there is none (no display, or only SDL's offscreen or
    // dummy driver): the host never runs without showing anything.
    bool open();
    const std::string& error() const { return _error; }
    // SDL's video driver ("x11", "wayland"); empty before open().
    std::string videoDriver() const;
    SDL_Window* window() const { return _window; }
    double renderScale() const { return _scale; }
    // "ZUMI", with the icon badge number in brackets when it is not 0.
    std::string windowTitle() const;

    // One pass of the loop: waits up to `maxWait` seconds for an event (less
    // when a timed call or a frame is due), handles the events, runs a turn
    // of the run loop and draws when needed. False once the window closed.
    bool runOnce(double maxWait);
    // Runs until the window closes; the process's exit status.
    int run();
    bool isClosed() const { return _closed; }
    // The window system has shown the window (and it is not minimised).
    bool isExposed() const { return _exposed; }

    // Handles one event from SDL (the loop's; tests hand in their own).
    void handleEvent(const SDL_Event& event);
    // Where the input method was last told the caret is (window
    // coordinates); nullopt while nothing edits.
    std::optional<SDL_Rect> textInputRect() const { return _textInputRect; }
    // Brings the window to the front, out of the minimised state (a second
    // start of the application asks for it).
    void raiseWindow();
    // Frames drawn so far.
    unsigned long framesDrawn() const { return _framesDrawn; }

    // The notification a `--notification TEXT` names, for the launch
    // options; nullptr (reported on standard error) for one that is not.
    static std::shared_ptr<UILocalNotification> launchNotification(const std::string& text);
    // Ends the touch under way, terminates the application and ends the
    // loop.
    void closeWindow() override;

    // A running application hears of a notification the user opened, from
    // a second start handing it over: it goes to the delegate.
    void openNotificationArgument(const std::string& text);

protected:
    // Hands the URL to xdg-open, started directly (no shell) with the URL as
    // its one argument.
    bool openURL(const std::string& url) override;
    // Starts zumi-agent (beside this program, else on PATH) detached, with
    // the home folder, unless one runs already.
    void notificationDeliveryHandedOff() override;

private:
    // A point in the window (SDL's window coordinates) on the screen, and
    // back.
    CGPoint screenPointFromWindow(int x, int y) const;
    CGPoint windowPointFromScreen(CGPoint point) const;
    void handleWindowEvent(const SDL_WindowEvent& event);
    void setWindowIcon();
    // Keys that edit: Backspace, Delete, Return, the arrows, Home and End
    // (with Shift: select), Ctrl+A, C, X, V; Escape (the topmost cancel-like
    // control); Ctrl+Q and Ctrl+W (close the window).
    void handleKey(const SDL_Keysym& key);
    // Tells the input method where the caret is, when it moved.
    void updateTextInputRect();
    void cancelMouseTouch();
    // Where the second finger of a right-button touch is, beside the first.
    static CGPoint secondFingerPoint(CGPoint first);
    void updateScale();
    void updateTitle();
    void present();
    double waitTime(double maxWait) const;

    std::string _error;
    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    SDL_Texture* _texture = nullptr;
    std::shared_ptr<Bitmap> _frame;
    Uint32 _wakeEvent = 0;
    double _scale = 1;
    double _lastFrame = -1;
    bool _needsPresent = true;
    bool _closed = false;
    bool _exposed = false;
    bool _mouseDown = false;
    Uint8 _mouseButton = 0;
    UIApplication::TouchID _mouseTouch = 0;
    // The second finger while the right button is down.
    UIApplication::TouchID _secondTouch = 0;
    std::optional<SDL_Rect> _textInputRect;
    long _shownBadge = 0;
    unsigned long _framesDrawn = 0;
    bool _ownsVideo = false;
    // The session bus, for the launcher's badge; nullptr without one.
    std::unique_ptr<DesktopBus> _bus;
    bool _busTried = false;
    // The launcher's startup sequence, completed once the window shows.
    std::string _startupID;
};
