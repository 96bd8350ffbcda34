/*
 * Resolves the application's folders and does path-string arithmetic. The home folder comes from
 * an override set by NSSetHomeDirectory under a mutex, or else from XDG_DATA_HOME or the user's
 * home. Documents and tmp are created inside it on demand, while the cache folder under
 * XDG_CACHE_HOME is only named. siblingProgramPath finds a program next to the running executable
 * through /proc/self/exe.
 */
#include "Platform/Foundation/NSPathUtilities.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::mutex gHomeLock;
std::string gHomeOverride;

std::string userHome()
{
    const char* home = std::getenv("HOME");
    // A set, non-empty HOME is used as given; only otherwise is the password database asked.
    if (home && *home)
        return home;
    // Without HOME, the one the system keeps for the user.
    const passwd* user = ::getpwuid(::getuid());
    // Falls back to "/" when the lookup fails or gives an empty folder.
    return user && user->pw_dir && *user->pw_dir ? user->pw_dir : "/";
}

std::string defaultHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative XDG_DATA_HOME.
    fs::path base = xdg && *xdg == '/' ? fs::path(xdg) : fs::path(userHome()) / ".local" / "share";
    return (base / "zumi").string();
}

std::string ensureDirectory(const std::string& path)
{
    std::error_code ec;
    // A failure surfaces later, when something is written there.
    fs::create_directories(path, ec);
    return path;
}

} // namespace

std::string NSHomeDirectory()
{
    std::lock_guard lock(gHomeLock);
    // The default is recomputed on each call, so environment changes take effect without a reset.
    return gHomeOverride.empty() ? defaultHome() : gHomeOverride;
}

void NSSetHomeDirectory(const std::string& path)
{
    std::lock_guard lock(gHomeLock);
    std::error_code ec;
    fs::path absolute = path.empty() ? fs::path() : fs::absolute(path, ec);
    // A relative path with no working folder to resolve it against stays as given.
    gHomeOverride = path.empty() ? std::string() : (ec ? fs::path(path) : absolute).lexically_normal().string();
    while (gHomeOverride.size() > 1 && gHomeOverride.back() == '/')
        gHomeOverride.pop_back();
}

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
    NSSearchPathDomainMask domainMask, bool expandTilde)
{
    // Any other directory or domain gives an empty vector.
    if (directory != NSDocumentDirectory || !(domainMask & NSUserDomainMask))
        return {};
    std::string documents = ensureDirectory(stringByAppendingPathComponent(NSHomeDirectory(), "Documents"));
    if (!expandTilde) {
        std::string home = userHome();
        // The check needs a separator after the home prefix, so home "/home/a" does not abbreviate
        // "/home/ab/...". Home "/" is excluded, because otherwise every absolute path would get a
        // "~".
        if (home != "/" && documents.compare(0, home.size(), home) == 0
            && (documents.size() == home.size() || documents[home.size()] == '/'))
            documents = "~" + documents.substr(home.size());
    }
    return {documents};
}

std::string NSTemporaryDirectory()
{
    // The trailing '/' is appended on every call, matching the header's promise.
    return ensureDirectory(stringByAppendingPathComponent(NSHomeDirectory(), "tmp")) + "/";
}

std::string applicationCacheDirectory()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // The XDG rules ignore a relative XDG_CACHE_HOME.
    fs::path base = xdg && *xdg == '/' ? fs::path(xdg) : fs::path(userHome()) / ".cache";
    // Unlike Documents and tmp, this folder is not created.
    return (base / "zumi").string();
}

std::string stringByAppendingPathComponent(const std::string& path, const std::string& component)
{
    // An empty path returns the component untouched, leading slashes included.
    if (path.empty())
        return component;
    std::string out = path;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    size_t start = 0;
    while (start < component.size() && component[start] == '/')
        ++start;
    // A component made only of slashes adds nothing: "a/" + "//" gives "a".
    if (start == component.size())
        return out;
    // Only a bare "/" still ends in '/' here, so "/" + "b" gives "/b" and "a/" + "/b" gives "a/b".
    if (out.back() != '/')
        out.push_back('/');
    return out + component.substr(start);
}

std::string lastPathComponent(const std::string& path)
{
    std::string trimmed = path;
    // "a/b/" becomes "a/b", giving "b"; "/" stays "/", and a name with no '/' comes back whole.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    auto slash = trimmed.rfind('/');
    if (slash == std::string::npos || trimmed == "/")
        return trimmed;
    return trimmed.substr(slash + 1);
}

std::string siblingProgramPath(const std::string& name)
{
    std::error_code ec;
    auto self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto beside = self.parent_path() / name;
        // The sibling must exist and be executable; otherwise the bare name is returned.
        if (::access(beside.c_str(), X_OK) == 0)
            return beside.string();
    }
    return name;
}
