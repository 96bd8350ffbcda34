#pragma once

#include <string>
#include <vector>

// The application's home folder: $XDG_DATA_HOME/zumi, or ~/.local/share/zumi.
// Documents/ (the store and the settings archive) and tmp/ live inside it.
std::string NSHomeDirectory();
// Points the home folder elsewhere (a host option, or a fresh folder per
// test); an empty path goes back to the default.
void NSSetHomeDirectory(const std::string& path);

enum NSSearchPathDirectory { NSDocumentDirectory = 9 };
enum NSSearchPathDomainMask { NSUserDomainMask = 1 };

// The Documents folder of the home (created when first asked for). Paths
// come back absolute; with expandTilde false a path under the user's home is
// written with a leading "~".
std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
    NSSearchPathDomainMask domainMask, bool expandTilde);

// home/tmp/, created when first asked for; always ends with '/'.
std::string NSTemporaryDirectory();

// The application's cache (map tiles): $XDG_CACHE_HOME/zumi, or
// ~/.cache/zumi; not created here.
std::string applicationCacheDirectory();

// "a" + "b" → "a/b", with exactly one separator between them.
std::string stringByAppendingPathComponent(const std::string& path, const std::string& component);
std::string lastPathComponent(const std::string& path);

// The program called `name` in this program's own folder, where the build
// and an install put the project's programs side by side; else just `name`,
// for a search of PATH.
std::string siblingProgramPath(const std::string& name);
