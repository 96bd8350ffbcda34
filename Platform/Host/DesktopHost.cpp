#include "Platform/Host/DesktopHost.h"

#include "Platform/Foundation/BackgroundTasks.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/TerminalText.h"
#include "Platform/Host/AppIcon.h"
#include "Platform/Host/DisplayScale.h"
#include "Platform/Host/SingleInstance.h"
#include "Platform/Host/X11Desktop.h"
#include "Platform/DesktopBus/DesktopBus.h"
#include "Platform/NotificationSchedule/LocalNotificationSchedule.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "Platform/UIKit/UIRenderer.h"
#include "Platform/UIKit/UIPasteboard.h"
#include "Platform/UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Where the window system scales windows itself (Wayland, macOS), the
// window is made in points and SDL_WINDOW_ALLOW_HIGHDPI gives it a denser
// drawable. X11 has no such scaling: on a dense X11 display the window is
// made twice as large, when the display has room for it. How dense the
// display is, the desktop tells (GDK_SCALE, Xft.dpi) better than the
// display's own size in millimetres, which many X servers make up.
int windowPixelsPerPoint(CGSize points)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return 1;
    DisplayDensity density;
    if (const char* gdkScale = std::getenv("GDK_SCALE"))
        density.gdkScale = gdkScale;
    density.xftDpi = xftDpiOfDisplay();
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) == 0)
        density.reportedDpi = dpi;
    SDL_Rect usable {};
    if (pixelsPerPointForDensity(density) < 2 || SDL_GetDisplayUsableBounds(0, &usable) != 0
        || usable.h < 2 * points.height)
        return 1;
    return 2;
}

// The desktop's clipboard as the general pasteboard, while the window is
// open.
class DesktopClipboard final : public UIPasteboardStore {
public:
    std::optional<std::string> read() override
    {
        if (!SDL_HasClipboardText())
            return std::nullopt;
        char* text = SDL_GetClipboardText();
        if (!text)
            return std::nullopt;
        std::string copy(text);
        SDL_free(text);
        return copy;
    }
    void write(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
};

} // namespace

DesktopHost::DesktopHost() = default;

DesktopHost::~DesktopHost()
{
    NSRunLoop::mainRunLoop().setWakeUpHook(nullptr);
    if (_texture)
        SDL_DestroyTexture(_texture);
    if (_renderer)
        SDL_DestroyRenderer(_renderer);
    if (_window) {
        UIPasteboard::setSystemStore(nullptr);
        SDL_StopTextInput();
        SDL_DestroyWindow(_window);
    }
    if (_ownsVideo) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        SDL_Quit();
    }
}

std::string DesktopHost::videoDriver() const
{
    const char* driver = _ownsVideo ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver ? driver : "";
}

bool DesktopHost::open()
{
    if (_window)
        return true;
    // The window's pixels go straight to the window system (shared memory
    // on X11), not through an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Input methods (Korean, Japanese, Chinese): the application draws the
    // text being composed at its caret, so SDL reports it (internal editing
    // off), in full however long (the extended events); the input method
    // shows its own candidate list beside the caret. Hints count only when
    // set before the video subsystem starts.
    SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, "0");
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        _error = std::string("no display to open the window on (") + SDL_GetError()
            + "); run it in a graphical session (X11 or Wayland)";
        return false;
    }
    _ownsVideo = true;
    std::string driver = videoDriver();
    if (driver.empty() || driver == "offscreen" || driver == "dummy" || driver == "evdev") {
        _error = "no display to open the window on: SDL offers only the '" + driver
            + "' video driver, which shows nothing; run it in a graphical session (X11 or Wayland)";
        return false;
    }
    CGRect screen = UIScreen::mainScreen()->bounds();
    int factor = windowPixelsPerPoint(screen.size);
    // Taken before anything is started, so that nothing inherits it.
    _startupID = X11Desktop::takeStartupID();
    _window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        int(screen.size.width) * factor, int(screen.size.height) * factor, SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!_window) {
        _error = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    // Named before it is mapped: the window manager reads it then.
    X11Desktop::setStartupID(_window, _startupID);
    setWindowIcon();
    SDL_ShowWindow(_window);
    UIPasteboard::setSystemStore(std::make_shared<DesktopClipboard>());
    // Every frame is drawn whole by Cairo; SDL only copies it into the
    // window, 1:1, which its software renderer does without loading a GL
    // stack.
    _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
    if (!_renderer) {
        _error = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    updateScale();

    _wakeEvent = SDL_RegisterEvents(1);
    Uint32 wakeEvent = _wakeEvent;
    // Posted from any thread; SDL's event queue is thread-safe.
    NSRunLoop::mainRunLoop().setWakeUpHook([wakeEvent] {
        if (wakeEvent == Uint32(-1))
            return;
        SDL_Event event {};
        event.type = wakeEvent;
        SDL_PushEvent(&event);
    });
    NSRunLoop::mainRunLoop().setClock(std::make_shared<RealClock>());
    SDL_StartTextInput();
    updateTitle();
    return true;
}

void DesktopHost::setWindowIcon()
{
    std::vector<X11Desktop::IconImage> images;
    for (int pixels : kWindowIconSizes) {
        auto icon = AppIcon::render(pixels);
        if (!icon)
            continue;
        // Straight alpha, as both SDL and the X property take it; the
        // bitmap's pixels are premultiplied.
        X11Desktop::IconImage image { icon->pixelWidth(), icon->pixelHeight(), {} };
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                BitmapPixel p = icon->pixelAt(x, y);
                image.pixels.push_back(Uint32(p.alpha) << 24 | Uint32(p.red) << 16 | Uint32(p.green) << 8 | p.blue);
            }
        images.push_back(std::move(image));
    }
    if (images.empty())
        return;
    // SDL hands one image to the window system; on X11 the window then
    // carries every size.
    const auto& largest = images.back();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(largest.pixels.data()),
        largest.width, largest.height, 32, largest.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
        SDL_SetWindowIcon(_window, surface);
        SDL_FreeSurface(surface);
    }
    X11Desktop::setIcons(_window, images);
}

void DesktopHost::raiseWindow()
{
    if (!_window)
        return;
    if (SDL_GetWindowFlags(_window) & SDL_WINDOW_MINIMIZED)
        SDL_RestoreWindow(_window);
    SDL_ShowWindow(_window);
    SDL_RaiseWindow(_window);
}

void DesktopHost::updateScale()
{
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(_renderer, &w, &h) != 0 || w <= 0)
        w = int(UIScreen::mainScreen()->bounds().size.width);
    // Dense displays give the window twice the pixels of its points.
    double scale = w >= 2 * UIScreen::mainScreen()->bounds().size.width ? 2 : 1;
    if (scale == _scale && _texture)
        return;
    _scale = scale;
    UIScreen::mainScreen()->setScale(scale);
    if (_texture)
        SDL_DestroyTexture(_texture);
    _frame = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, scale);
    _texture = _frame ? SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                   _frame->pixelWidth(), _frame->pixelHeight())
                      : nullptr;
    _needsPresent = true;
}

std::string DesktopHost::windowTitle() const
{
    long badge = application().applicationIconBadgeNumber();
    return badge == 0 ? kTitle : std::string(kTitle) + " (" + std::to_string(badge) + ")";
}

void DesktopHost::updateTitle()
{
    long badge = application().applicationIconBadgeNumber();
    if (_window && (badge != _shownBadge || !_framesDrawn)) {
        _shownBadge = badge;
        SDL_SetWindowTitle(_window, windowTitle().c_str());
        if (!_busTried) {
            _busTried = true;
            _bus = DesktopBus::connectSessionBus();
        }
        // Launchers that show badges (the Unity launcher API) show it too.
        if (_bus)
            _bus->setLauncherCount("application://zumi.desktop", badge);
    }
}

CGPoint DesktopHost::windowPointFromScreen(CGPoint point) const
{
    CGSize screen = UIScreen::mainScreen()->bounds().size;
    int w = int(screen.width), h = int(screen.height);
    if (_window)
        SDL_GetWindowSize(_window, &w, &h);
    return { point.x * w / screen.width, point.y * h / screen.height };
}

CGPoint DesktopHost::screenPointFromWindow(int x, int y) const
{
    CGSize screen = UIScreen::mainScreen()->bounds().size;
    int w = int(screen.width), h = int(screen.height);
    if (_window)
        SDL_GetWindowSize(_window, &w, &h);
    if (w <= 0 || h <= 0)
        return { double(x), double(y) };
    return { x * screen.width / w, y * screen.height / h };
}

void DesktopHost::cancelMouseTouch()
{
    if (!_mouseDown)
        return;
    _mouseDown = false;
    touchCancel(_mouseTouch);
    if (_secondTouch)
        touchCancel(_secondTouch);
    _mouseTouch = _secondTouch = 0;
}

CGPoint DesktopHost::secondFingerPoint(CGPoint first)
{
    // A finger's width to the right, or to the left at the right edge.
    constexpr double kFingerGap = 24;
    const double width = UIScreen::mainScreen()->bounds().size.width;
    return { first.x + kFingerGap < width ? first.x + kFingerGap : first.x - kFingerGap, first.y };
}

void DesktopHost::handleWindowEvent(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        enterForeground();
        becomeActive();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        cancelMouseTouch();
        resignActive();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        _exposed = false;
        cancelMouseTouch();
        enterBackground();
        break;
    case SDL_WINDOWEVENT_RESTORED:
        enterForeground();
        becomeActive();
        _needsPresent = true;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        closeWindow();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        if (_renderer)
            updateScale();
        _needsPresent = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        _exposed = true;
        _needsPresent = true;
        break;
    case SDL_WINDOWEVENT_SHOWN:
        _needsPresent = true;
        break;
    default:
        break;
    }
}

void DesktopHost::closeWindow()
{
    cancelMouseTouch();
    terminate();
    _closed = true;
}

void DesktopHost::handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        closeWindow();
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(event.window);
        break;
    case SDL_MOUSEBUTTONDOWN: {
        if ((event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_RIGHT) || _mouseDown)
            break;
        _mouseDown = true;
        _mouseButton = event.button.button;
        const CGPoint point = screenPointFromWindow(event.button.x, event.button.y);
        _mouseTouch = touchDown(point);
        if (_mouseButton == SDL_BUTTON_RIGHT)
            _secondTouch = touchDown(secondFingerPoint(point));
        break;
    }
    case SDL_MOUSEMOTION:
        if (_mouseDown) {
            const CGPoint point = screenPointFromWindow(event.motion.x, event.motion.y);
            touchMove(_mouseTouch, point);
            if (_secondTouch)
                touchMove(_secondTouch, secondFingerPoint(point));
        }
        break;
    case SDL_MOUSEBUTTONUP: {
        if (event.button.button != _mouseButton || !_mouseDown)
            break;
        _mouseDown = false;
        const CGPoint point = screenPointFromWindow(event.button.x, event.button.y);
        touchUp(_mouseTouch, point);
        if (_secondTouch)
            touchUp(_secondTouch, secondFingerPoint(point));
        _mouseTouch = _secondTouch = 0;
        break;
    }
    case SDL_MOUSEWHEEL: {
        // Wheel steps (fractions of one from a touchpad), turned back where
        // the desktop's natural scrolling flipped them.
        double dx = event.wheel.preciseX, dy = event.wheel.preciseY;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            dx = -dx;
            dy = -dy;
        }
        // Shift turns the vertical wheel sideways, as desktops do: away from
        // the user is to the left.
        if ((SDL_GetModState() & KMOD_SHIFT) && dx == 0) {
            dx = -dy;
            dy = 0;
        }
        if (dx != 0 || dy != 0)
            scrollWheel(screenPointFromWindow(event.wheel.mouseX, event.wheel.mouseY), { dx, dy });
        break;
    }
    case SDL_TEXTINPUT:
        insertText(event.text.text);
        break;
    case SDL_TEXTEDITING:
        setMarkedText(event.edit.text, size_t(std::max(event.edit.start, 0)));
        break;
    case SDL_TEXTEDITING_EXT:
        // A composition too long for the fixed event; SDL hands over the text.
        if (event.editExt.text) {
            setMarkedText(event.editExt.text, size_t(std::max(event.editExt.start, 0)));
            SDL_free(event.editExt.text);
        }
        break;
    case SDL_KEYDOWN:
        handleKey(event.key.keysym);
        break;
    default:
        break;
    }
}

void DesktopHost::handleKey(const SDL_Keysym& key)
{
    // While an input method composes, the editing keys are its own.
    if (isComposing())
        return;
    bool shift = key.mod & KMOD_SHIFT;
    bool ctrl = key.mod & KMOD_CTRL;
    switch (key.sym) {
    case SDLK_BACKSPACE:
        deleteBackward();
        break;
    case SDLK_DELETE:
        deleteForward();
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        insertText("\n");
        break;
    case SDLK_LEFT:
        moveCaret(UITextCaretMove::Left, shift);
        break;
    case SDLK_RIGHT:
        moveCaret(UITextCaretMove::Right, shift);
        break;
    case SDLK_UP:
        moveCaret(UITextCaretMove::Up, shift);
        break;
    case SDLK_DOWN:
        moveCaret(UITextCaretMove::Down, shift);
        break;
    case SDLK_HOME:
        moveCaret(UITextCaretMove::LineStart, shift);
        break;
    case SDLK_END:
        moveCaret(UITextCaretMove::LineEnd, shift);
        break;
    case SDLK_a:
        if (ctrl)
            performEditAction(EditAction::SelectAll);
        break;
    case SDLK_c:
        if (ctrl)
            performEditAction(EditAction::Copy);
        break;
    case SDLK_x:
        if (ctrl)
            performEditAction(EditAction::Cut);
        break;
    case SDLK_v:
        if (ctrl)
            performEditAction(EditAction::Paste);
        break;
    case SDLK_ESCAPE:
        performEscape();
        break;
    case SDLK_q:
    case SDLK_w:
        if (ctrl)
            closeWindow();
        break;
    default:
        break;
    }
}

void DesktopHost::updateTextInputRect()
{
    auto caret = caretRectOnScreen();
    if (!_window || !caret) {
        _textInputRect.reset();
        return;
    }
    // In the window's coordinates, which SDL hands on to the input method.
    CGPoint origin = windowPointFromScreen(caret->origin);
    CGPoint end = windowPointFromScreen(CGPointMake(CGRectGetMaxX(*caret), CGRectGetMaxY(*caret)));
    SDL_Rect rect { int(std::floor(origin.x)), int(std::floor(origin.y)), std::max(int(std::ceil(end.x - origin.x)), 1),
        std::max(int(std::ceil(end.y - origin.y)), 1) };
    if (_textInputRect && std::memcmp(&*_textInputRect, &rect, sizeof rect) == 0)
        return;
    _textInputRect = rect;
    SDL_SetTextInputRect(&rect);
}

double DesktopHost::waitTime(double maxWait) const
{
    auto& loop = NSRunLoop::mainRunLoop();
    double wait = std::min(maxWait, loop.nextDeadline() - loop.now());
    if (CALayer::isScreenDirty() || _needsPresent)
        wait = std::min(wait, _lastFrame + kFrameInterval - loop.now());
    return std::max(wait, 0.0);
}

bool DesktopHost::runOnce(double maxWait)
{
    if (_closed)
        return false;
    double wait = waitTime(maxWait);
    SDL_Event event;
    bool got;
    if (std::isinf(wait))
        got = SDL_WaitEvent(&event) == 1;
    else
        // A far deadline (a reminder days ahead) is waited for an hour at a
        // time; SDL counts milliseconds in an int.
        got = SDL_WaitEventTimeout(&event, int(std::ceil(std::min(wait, 3600.0) * 1000))) == 1;
    if (got) {
        handleEvent(event);
        while (!_closed && SDL_PollEvent(&event))
            handleEvent(event);
    }
    if (_closed)
        return false;
    NSRunLoop::mainRunLoop().runOnce(0);
    updateTitle();
    updateTextInputRect();
    auto& loop = NSRunLoop::mainRunLoop();
    if ((CALayer::isScreenDirty() || _needsPresent) && loop.now() - _lastFrame >= kFrameInterval - 1e-4)
        present();
    return !_closed;
}

int DesktopHost::run()
{
    if (!_window)
        return 1;
    // For timing a launch from outside (scripts/time-launch): the program
    // ends as a closed window would, once its first frame is on the screen.
    const bool endAfterFirstFrame = std::getenv("ZUMI_EXIT_AFTER_FIRST_FRAME") != nullptr;
    while (runOnce(std::numeric_limits<double>::infinity())) {
        if (endAfterFirstFrame && _framesDrawn > 0) {
            terminate();
            break;
        }
    }
    return 0;
}

void DesktopHost::present()
{
    _lastFrame = NSRunLoop::mainRunLoop().now();
    _needsPresent = false;
    if (!_renderer || !_texture || !_frame || (SDL_GetWindowFlags(_window) & SDL_WINDOW_MINIMIZED))
        return;
    UIRenderScreenInto(*_frame);
    SDL_UpdateTexture(_texture, nullptr, _frame->data(), _frame->stride());
    SDL_RenderClear(_renderer);
    SDL_RenderCopy(_renderer, _texture, nullptr, nullptr);
    SDL_RenderPresent(_renderer);
    ++_framesDrawn;
    // The window shows: the launch is over for the launcher.
    if (!_startupID.empty()) {
        X11Desktop::completeStartup(_window, _startupID);
        _startupID.clear();
    }
}

bool DesktopHost::openURL(const std::string& url)
{
    const char* argv[] = { "xdg-open", url.c_str(), nullptr };
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        logMessage(LogLevel::Error, "cannot start xdg-open for %s", printableText(url).c_str());
        return false;
    }
    // Reaped on the side, so that a slow browser start does not hold up the
    // screen.
    BackgroundTasks::start([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
    return true;
}

void DesktopHost::notificationDeliveryHandedOff()
{
    std::string folder = LocalNotificationScheduleFile::folderForHome(NSHomeDirectory());
    if (LocalNotificationLock::isHeld(folder, LocalNotificationLock::kAgent))
        return;
    std::string agent = siblingProgramPath("zumi-agent");
    std::string home = NSHomeDirectory();
    // Detached: a shell in a session of its own starts the agent in the
    // background and leaves at once, so the agent outlives the window and is
    // nobody's zombie. Spawned, not forked: a fork copies the page tables
    // of this whole process (a column of 100,000 rows), a spawn nothing.
    const char* argv[] = { "/bin/sh", "-c", "\"$0\" \"$@\" &", agent.c_str(), "--home", home.c_str(), nullptr };
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int spawned
        = posix_spawn(&child, argv[0], nullptr, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        logMessage(LogLevel::Error, "cannot start %s", agent.c_str());
        return;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

std::shared_ptr<UILocalNotification> DesktopHost::launchNotification(const std::string& text)
{
    NSError error;
    auto notification = UILocalNotification::notificationWithLaunchArgument(text, &error);
    if (!notification)
        logMessage(LogLevel::Error, "--notification: %s", printableText(error.description).c_str());
    return notification;
}

void DesktopHost::openNotificationArgument(const std::string& text)
{
    if (auto notification = launchNotification(text))
        application().openLocalNotification(notification);
}

void showFatalErrorMessage(const std::string& title, const std::string& message)
{
    // SDL draws the box without being initialised; without a display it
    // fails, and the reason is in the log already.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr);
}
