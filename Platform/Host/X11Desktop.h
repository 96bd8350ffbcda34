#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

// What a window tells an X11 desktop that SDL does not: the icon at every
// size the desktop may show it, and the end of the launcher's startup
// notification (freedesktop.org's startup-notification protocol). Each does
// nothing on another window system.
namespace X11Desktop {

// One size of the icon: pixels row by row as 0xAARRGGBB, straight alpha.
struct IconImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};
// _NET_WM_ICON with every image, in the order given.
bool setIcons(SDL_Window* window, const std::vector<IconImage>& images);

// The startup sequence the launcher began (DESKTOP_STARTUP_ID), which the
// process takes once, so that nothing it starts inherits it; empty when
// there is none.
std::string takeStartupID();
// Names the window as the one the sequence started (_NET_STARTUP_ID), so the
// window manager can place and focus it as the launch asked.
void setStartupID(SDL_Window* window, const std::string& startupID);
// Tells the desktop the sequence is over (the window shows): the launcher's
// busy pointer and its "starting" entry go.
bool completeStartup(SDL_Window* window, const std::string& startupID);
// The "remove" message for a sequence, with the identifier quoted as the
// protocol asks where it holds spaces, quotes or backslashes.
std::string startupRemoveMessage(const std::string& startupID);

} // namespace X11Desktop
