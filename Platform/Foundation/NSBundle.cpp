#include "Platform/Foundation/NSBundle.h"

#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/PropertyList.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#ifndef ZUMI_RESOURCE_DIR
#define ZUMI_RESOURCE_DIR "Resources"
#endif

namespace {

std::mutex gBundleLock;
std::unique_ptr<NSBundle> gMainBundle;

std::string resourceDirectory()
{
    const char* fromEnvironment = std::getenv("ZUMI_RESOURCES");
    return fromEnvironment && *fromEnvironment ? fromEnvironment : ZUMI_RESOURCE_DIR;
}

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

std::map<std::string, std::string> readInfo(const std::string& path)
{
    std::map<std::string, std::string> info;
    auto bytes = NSFileManager::defaultManager().contentsAtPath(path);
    if (!bytes)
        return info;
    NSError error;
    auto root = plistio::parse(*bytes, &error);
    if (!root || !plistio::isType(root.get(), PLIST_DICT)) {
        std::fprintf(stderr, "%s: not a dictionary property list\n", path.c_str());
        return info;
    }
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(root.get(), &iter);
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

NSBundle::NSBundle(std::string resourcePath)
    : _resourcePath(std::move(resourcePath)), _info(readInfo(stringByAppendingPathComponent(_resourcePath, "Info.plist")))
{
}

NSBundle& NSBundle::mainBundle()
{
    std::lock_guard lock(gBundleLock);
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
    std::string relative = directory.empty() ? file : stringByAppendingPathComponent(directory, file);
    if (!staysInside(relative))
        return std::nullopt;
    std::string path = stringByAppendingPathComponent(_resourcePath, relative);
    bool isDirectory = false;
    if (!NSFileManager::defaultManager().fileExistsAtPath(path, &isDirectory) || isDirectory)
        return std::nullopt;
    return path;
}

std::optional<std::string> NSBundle::objectForInfoDictionaryKey(const std::string& key) const
{
    auto it = _info.find(key);
    if (it == _info.end())
        return std::nullopt;
    return it->second;
}
