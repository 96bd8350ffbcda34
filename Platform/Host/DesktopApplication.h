#pragma once

// The desktop program's entry, free of the window system's headers: the
// application starts its window through this and never sees SDL.

#include "Platform/Foundation/NSError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIApplicationDelegate;

// `zumi [--home DIR] [--notification-file NAME] [--version] [--help] [URL]`:
// where the application keeps its data, the notification the user opened
// (the notification agent starts the application so, naming the private
// file in the home's notification folder that holds it) and a URL to open
// into it; or only its version, or its usage.
struct DesktopOptions {
    std::optional<std::string> home;
    std::optional<std::string> notificationFile;
    // `--notification TEXT`, as an agent of an earlier version passes it.
    std::optional<std::string> notification;
    std::optional<std::string> url;
    bool help = false;
    bool version = false;
};
// nullopt with the reason in `error` for a command line that is not understood.
std::optional<DesktopOptions> parseDesktopArguments(int argc, const char* const* argv, NSError* error);
extern const char* const kDesktopUsage;

// A message box the desktop draws on its own, for an error the program ends
// with: returns once the person closes it, at once where there is no display.
void showFatalErrorMessage(const std::string& title, const std::string& message);

// The whole desktop program: reads the command line, points the home
// folder, opens the window, launches the delegate and runs until the window
// closes. Returns the exit status; errors go to standard error.
int runDesktopApplication(
    int argc, const char* const* argv, const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate);
