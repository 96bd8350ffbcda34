/*
 * Locates the application's resource folder and serves files and Info.plist values from it.
 * resourceDirectory picks the folder: the environment first, then an install tree found from the
 * running program, then the build's folder. One main bundle is made lazily behind a lock.
 * Construction reads Info.plist at once, keeping its string values and URL schemes. Later lookups
 * only touch the disk to find or read resource files, trying the bundle folder and then the
 * build's generated folder.
 */
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NSData.h"

#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/PropertyList.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#ifndef ZUMI_RESOURCE_DIR
#define ZUMI_RESOURCE_DIR "Resources"
#endif
#ifndef ZUMI_GENERATED_RESOURCE_DIR
#define ZUMI_GENERATED_RESOURCE_DIR ""
#endif

namespace {

// Guards the creation and replacement of gMainBundle; the object is never deleted, so references
// returned by mainBundle outlive the lock.
std::mutex gBundleLock;
std::unique_ptr<NSBundle> gMainBundle;

// An installed program keeps its bundle at <prefix>/share/zumi/Resources,
// next to <prefix>/bin: found from the program's own path, so the install
// can be moved as a whole. Empty when the program does not stand in such a
// tree (the build tree, the tests).
std::string installedResourceDirectory()
{
    std::error_code ec;
    // /proc/self/exe names the running program, so /opt/zumi/bin/zumi leads to
    // /opt/zumi/share/zumi/Resources.
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    auto resources = program.parent_path().parent_path() / "share" / "zumi" / "Resources";
    // A tree without Info.plist is not taken as a bundle, so a program built in place falls
    // through to the build's folder.
    if (!std::filesystem::is_regular_file(resources / "Info.plist", ec))
        return {};
    return resources.lexically_normal().string();
}

// ZUMI_RESOURCES in the environment, else the installed bundle, else the
// build's source tree.
std::string resourceDirectory()
{
    const char* fromEnvironment = std::getenv("ZUMI_RESOURCES");
    // An empty ZUMI_RESOURCES counts as unset.
    if (fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    std::string installed = installedResourceDirectory();
    return installed.empty() ? ZUMI_RESOURCE_DIR : installed;
}

// Rejects an empty path, an absolute one and any with a ".." segment; segments are compared whole,
// so "a/..b" passes while "a/../b" does not.
bool staysInside(const std::string& relative)
{
    if (relative.empty() || relative.front() == '/')
        return false;
    size_t start = 0;
    while (true) {
        size_t slash = relative.find('/', start);
        std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

// The schemes of every entry of CFBundleURLTypes, in order; entries and
// values of other types are passed over.
std::vector<std::string> readURLSchemes(plist_t root)
{
    std::vector<std::string> schemes;
    plist_t types = plist_dict_get_item(root, "CFBundleURLTypes");
    if (!plistio::isType(types, PLIST_ARRAY))
        return schemes;
    for (uint32_t i = 0; i < plist_array_get_size(types); ++i) {
        plist_t type = plist_array_get_item(types, i);
        if (!plistio::isType(type, PLIST_DICT))
            continue;
        plist_t list = plist_dict_get_item(type, "CFBundleURLSchemes");
        if (!plistio::isType(list, PLIST_ARRAY))
            continue;
        for (uint32_t j = 0; j < plist_array_get_size(list); ++j) {
            auto scheme = plistio::stringValue(plist_array_get_item(list, j));
            if (scheme && !scheme->empty())
                schemes.push_back(*scheme);
        }
    }
    return schemes;
}

std::map<std::string, std::string> readInfo(const std::string& path, std::vector<std::string>& urlSchemes)
{
    std::map<std::string, std::string> info;
    auto bytes = NSFileManager::defaultManager().contentsAtPath(path);
    // A missing or unreadable file yields an empty dictionary without logging; only a file that
    // reads but does not parse is logged.
    if (!bytes)
        return info;
    NSError error;
    auto root = plistio::parse(*bytes, &error);
    if (!root || !plistio::isType(root.get(), PLIST_DICT)) {
        logMessage(LogLevel::Error, "%s: not a dictionary property list", path.c_str());
        return info;
    }
    // Schemes are filled only once the file parses as a dictionary; otherwise they are left as
    // they were.
    urlSchemes = readURLSchemes(root.get());
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(root.get(), &iter);
    // The iterator reports the end by leaving key null; every key is allocated by the library and
    // freed here, and only string values are kept.
    while (iter) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root.get(), iter, &key, &value);
        if (!key)
            break;
        if (auto text = plistio::stringValue(value))
            info[key] = *text;
        std::free(key);
    }
    std::free(iter);
    return info;
}

} // namespace

// _info's initializer reads _resourcePath and writes _urlSchemes, which works because both are
// declared, and so constructed, before _info.
NSBundle::NSBundle(std::string resourcePath)
    : _resourcePath(std::move(resourcePath))
    , _info(readInfo(stringByAppendingPathComponent(_resourcePath, "Info.plist"), _urlSchemes))
{
}

NSBundle& NSBundle::mainBundle()
{
    std::lock_guard lock(gBundleLock);
    // Made on first use, under the lock, from whatever the environment says at that moment.
    if (!gMainBundle)
        gMainBundle.reset(new NSBundle(resourceDirectory()));
    return *gMainBundle;
}

void NSBundle::reloadMainBundle()
{
    std::lock_guard lock(gBundleLock);
    // In place, so references handed out earlier stay valid.
    if (gMainBundle)
        *gMainBundle = NSBundle(resourceDirectory());
    else
        gMainBundle.reset(new NSBundle(resourceDirectory()));
}

std::optional<std::string> NSBundle::pathForResource(const std::string& name, const std::string& type,
    const std::string& directory) const
{
    std::string file = type.empty() ? name : name + "." + type;
    // The directory is taken inside the bundle: "/" is its root.
    std::string inside = directory.substr(std::min(directory.find_first_not_of('/'), directory.size()));
    std::string relative = inside.empty() ? file : stringByAppendingPathComponent(inside, file);
    if (!staysInside(relative))
        return std::nullopt;
    // The source tree's bundle first, then what the build made for it (an
    // installed bundle holds both).
    for (const std::string& root : { _resourcePath, std::string(ZUMI_GENERATED_RESOURCE_DIR) }) {
        // The generated folder is skipped when the build names none.
        if (root.empty())
            continue;
        std::string path = stringByAppendingPathComponent(root, relative);
        bool isDirectory = false;
        // A directory with the requested name does not count as a resource.
        if (NSFileManager::defaultManager().fileExistsAtPath(path, &isDirectory) && !isDirectory)
            return path;
    }
    return std::nullopt;
}

std::optional<std::string> NSBundle::stringForResource(const std::string& name, const std::string& type) const
{
    auto path = pathForResource(name, type);
    if (!path)
        return std::nullopt;
    auto data = NSFileManager::defaultManager().contentsAtPath(*path);
    if (!data)
        return std::nullopt;
    // Returns the file's bytes unchanged as the string.
    return NSStringFromData(*data);
}

std::optional<std::string> NSBundle::objectForInfoDictionaryKey(const std::string& key) const
{
    auto it = _info.find(key);
    if (it == _info.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> NSBundle::versionLine(const std::string& program) const
{
    auto version = objectForInfoDictionaryKey("CFBundleShortVersionString");
    // An empty version counts as absent; with "2.1" and program "zumi" the line is "zumi 2.1".
    if (!version || version->empty())
        return std::nullopt;
    return program + " " + *version;
}
