/*
 * Sets X11 properties on an SDL window and sends a launcher's startup-complete message. Each
 * window function finds the window's X display and window through SDL's window-manager info. On a
 * window that is not on X11 these functions do nothing, and setIcons and completeStartup return
 * false. takeStartupID reads and clears DESKTOP_STARTUP_ID, and setStartupID and completeStartup
 * then use that ID.
 */
#include "Platform/Host/X11Desktop.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool x11Window(SDL_Window* window, Display*& display, Window& xwindow)
{
    if (!window)
        return false;
    SDL_SysWMinfo info;
    // SDL requires the version to be filled in before SDL_GetWindowWMInfo. The call fails, or
    // reports another subsystem such as Wayland, when there is no X11 window.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return display && xwindow;
}

} // namespace

namespace X11Desktop {

bool setIcons(SDL_Window* window, const std::vector<IconImage>& images)
{
    Display* display = nullptr;
    Window xwindow = 0;
    if (!x11Window(window, display, xwindow))
        return false;
    // Format 32 properties travel as longs, whatever their width.
    std::vector<unsigned long> data;
    for (const auto& image : images) {
        // Images whose pixel count is not width × height are skipped: a 16×16 image needs exactly
        // 256 values.
        if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * size_t(image.height))
            continue;
        data.push_back(static_cast<unsigned long>(image.width));
        data.push_back(static_cast<unsigned long>(image.height));
        // Each image contributes its width, its height, then its pixels, one after another. Images
        // of 16 and 32 give 2+256+2+1024 = 1284 longs.
        data.insert(data.end(), image.pixels.begin(), image.pixels.end());
    }
    if (data.empty())
        return false;
    XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    XFlush(display);
    return true;
}

std::string takeStartupID()
{
    const char* id = std::getenv("DESKTOP_STARTUP_ID");
    std::string taken = id ? id : "";
    // Cleared so that programs this process starts do not inherit the ID.
    unsetenv("DESKTOP_STARTUP_ID");
    return taken;
}

void setStartupID(SDL_Window* window, const std::string& startupID)
{
    Display* display = nullptr;
    Window xwindow = 0;
    if (startupID.empty() || !x11Window(window, display, xwindow))
        return;
    XChangeProperty(display, xwindow, XInternAtom(display, "_NET_STARTUP_ID", False),
        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(startupID.data()), int(startupID.size()));
    XFlush(display);
}

std::string startupRemoveMessage(const std::string& startupID)
{
    // Quoted only when the ID contains a space, quote or backslash: "abc" gives ID=abc, and "a b"
    // gives ID="a b". Quotes and backslashes are escaped everywhere.
    const bool quoted = startupID.find_first_of(" \"\\") != std::string::npos;
    std::string value;
    for (char c : startupID) {
        if (c == '"' || c == '\\')
            value += '\\';
        value += c;
    }
    return "remove: ID=" + (quoted ? "\"" + value + "\"" : value);
}

bool completeStartup(SDL_Window* window, const std::string& startupID)
{
    Display* display = nullptr;
    Window xwindow = 0;
    if (startupID.empty() || !x11Window(window, display, xwindow))
        return false;
    // The message goes to the root window in 20-byte pieces: the first of
    // type _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO, the text
    // ending with its terminating zero.
    const std::string message = startupRemoveMessage(startupID);
    // The +1 sends the terminating NUL: a 25-character message is 26 bytes, sent as two events of
    // 20 and 6 bytes.
    const size_t length = message.size() + 1;
    const Window root = DefaultRootWindow(display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = xwindow;
    event.xclient.format = 8;
    const Atom begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
    for (size_t sent = 0; sent < length; sent += 20) {
        event.xclient.message_type = sent == 0 ? begin : more;
        // Zeroed each time, so the last, shorter piece is padded with zeros rather than bytes of
        // the previous one.
        std::memset(event.xclient.data.b, 0, sizeof event.xclient.data.b);
        std::memcpy(event.xclient.data.b, message.c_str() + sent, std::min<size_t>(20, length - sent));
        XSendEvent(display, root, False, PropertyChangeMask, &event);
    }
    XFlush(display);
    return true;
}

} // namespace X11Desktop
