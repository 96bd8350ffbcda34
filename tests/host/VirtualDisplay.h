#pragma once

// A real X server for the tests of the desktop window: Xvfb on a free
// display, the environment pointed at it, and a loop that pumps the host on
// the real clock.

#include "Platform/Host/DesktopHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Restores an environment variable when the test ends.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value)
        : _name(name)
    {
        if (const char* old = std::getenv(name))
            _old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (_old)
            setenv(_name, _old->c_str(), 1);
        else
            unsetenv(_name);
    }

private:
    const char* _name;
    std::optional<std::string> _old;
};

// An X server of our own on a free display, for the life of the object.
class VirtualDisplay {
public:
    static std::optional<std::string> findProgram(const char* name)
    {
        const char* path = std::getenv("PATH");
        std::stringstream dirs(path ? path : "/usr/bin:/bin");
        std::string dir;
        while (std::getline(dirs, dir, ':')) {
            auto candidate = std::filesystem::path(dir) / name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
        }
        return std::nullopt;
    }

    // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH.
    explicit VirtualDisplay(const std::string& xvfb, const std::string& screen = "800x600x24")
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::string fd = std::to_string(fds[1]);
        // -displayfd: the server takes the first free display and tells us
        // its number once it accepts connections.
        const char* argv[] = { xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
            "tcp", nullptr };
        if (posix_spawn(&_pid, xvfb.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            _pid = 0;
        close(fds[1]);
        std::string number;
        pollfd p { fds[0], POLLIN, 0 };
        char c;
        while (_pid && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            _display = ":" + number;
    }
    ~VirtualDisplay()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    const std::string& display() const { return _display; }

private:
    pid_t _pid = 0;
    std::string _display;
};

// Runs the host's loop on the real clock until `done` or `seconds` pass.
template <class Done>
inline bool pumpUntil(DesktopHost& host, double seconds, Done done)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        host.runOnce(0.05);
    }
    return true;
}

// SDL loads the X libraries itself and unloads them when it quits, which
// leaves the leak checker unable to name what those libraries keep for the
// life of the process. Held here, they stay loaded and are named (and
// suppressed as system caches).
inline void keepXLibrariesLoaded()
{
    for (const char* library : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXfixes.so.3",
             "libXrandr.so.2", "libXss.so.1", "libXxf86vm.so.1", "libxkbcommon.so.0" })
        dlopen(library, RTLD_NOW | RTLD_NODELETE);
}

// Clicks the left button at a point of the X server's root window.
// Button 1 is the left one; 4 and 5 turn the wheel away from and towards the user.
inline bool clickAt(const std::string& xdotool, int x, int y, const char* button = "1")
{
    std::string xs = std::to_string(x), ys = std::to_string(y);
    const char* argv[] = { xdotool.c_str(), "mousemove", xs.c_str(), ys.c_str(), "click", button, nullptr };
    pid_t clicker = 0;
    if (posix_spawn(&clicker, xdotool.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    waitpid(clicker, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Everything a test of the real window needs: Xvfb running on a display of
// its own, DISPLAY pointed at it (no Wayland, no forced SDL driver) and
// xdotool for real clicks. Without Xvfb the test is skipped, unless
// ZUMI_REQUIRE_DISPLAY=1 (as scripts/test and CI set it) makes that a
// failure; anything else missing is always a failure.
//
// A suite that opens a real window is named "...WindowTest": CTest runs each
// such suite alone (RUN_SERIAL, label real-window), as real input against the
// real clock is shifted by suites running beside it. A suite named otherwise
// fails here rather than run beside others.
class RealDisplaySession {
public:
    static constexpr const char* kRequireDisplay = "ZUMI_REQUIRE_DISPLAY";
    static constexpr const char* kSuiteSuffix = "WindowTest";

    explicit RealDisplaySession(const std::string& screen = "800x600x24")
    {
        if (auto* test = testing::UnitTest::GetInstance()->current_test_info()) {
            std::string suite = test->test_suite_name();
            if (suite.size() < std::strlen(kSuiteSuffix) || suite.compare(suite.size() - std::strlen(kSuiteSuffix),
                                                                  std::string::npos, kSuiteSuffix) != 0) {
                _failure = "the suite " + suite + " opens a real window: name it \"..." + kSuiteSuffix
                    + "\" so that CTest runs it alone";
                return;
            }
        }
        keepXLibrariesLoaded();
        auto xvfb = VirtualDisplay::findProgram("Xvfb");
        if (!xvfb) {
            std::string missing = "Xvfb is not installed (Debian package xvfb; scripts/deps.sh --test installs it), "
                                  "so the real window cannot be tested";
            const char* required = std::getenv(kRequireDisplay);
            if (required && std::string(required) == "1")
                _failure = missing + "; " + kRequireDisplay + "=1 asks for that test";
            else
                _skipReason = missing + " here (" + kRequireDisplay + "=1, as scripts/test sets it, fails instead)";
            return;
        }
        auto xdotool = VirtualDisplay::findProgram("xdotool");
        if (!xdotool) {
            _failure = "xdotool is missing: run scripts/deps.sh --test";
            return;
        }
        _xdotool = *xdotool;
        _display = std::make_unique<VirtualDisplay>(*xvfb, screen);
        if (_display->display().empty()) {
            _failure = "Xvfb did not start";
            return;
        }
        _displayVariable = std::make_unique<ScopedEnvironment>("DISPLAY", _display->display().c_str());
        _noWayland = std::make_unique<ScopedEnvironment>("WAYLAND_DISPLAY", nullptr);
        _noForcedDriver = std::make_unique<ScopedEnvironment>("SDL_VIDEODRIVER", nullptr);
    }
    const std::string& skipReason() const { return _skipReason; }
    const std::string& failure() const { return _failure; }
    bool ready() const { return _skipReason.empty() && _failure.empty(); }
    const std::string& xdotool() const { return _xdotool; }

private:
    std::string _skipReason, _failure, _xdotool;
    std::unique_ptr<VirtualDisplay> _display;
    // Restored before the display goes away.
    std::unique_ptr<ScopedEnvironment> _displayVariable, _noWayland, _noForcedDriver;
};
