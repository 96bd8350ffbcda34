#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The application bundle: a folder of resources with Info.plist at its top.
// It is ZUMI_RESOURCES in the environment, else share/zumi/Resources beside
// an installed program's bin folder, else the one the build names.
class NSBundle {
public:
    static NSBundle& mainBundle();

    const std::string& resourcePath() const { return _resourcePath; }

    // The path of "name.type" (or of "name" when type is empty) in the
    // bundle, or in one of its folders; nullopt when there is no such file.
    // Names that would leave the bundle ("..", absolute paths) find nothing.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
        const std::string& directory = "") const;
    // The text of that resource (UTF-8), nullopt when there is no such file
    // or it cannot be read.
    std::optional<std::string> stringForResource(const std::string& name, const std::string& type) const;

    // The string values of Info.plist; an unreadable file reads as empty.
    const std::map<std::string, std::string>& infoDictionary() const { return _info; }
    std::optional<std::string> objectForInfoDictionaryKey(const std::string& key) const;
    // What a program's --version prints: "<program> <version>", the version
    // from the Info.plist; nullopt when it names none.
    std::optional<std::string> versionLine(const std::string& program) const;
    // The URL schemes the application registers: every CFBundleURLSchemes
    // entry of Info.plist's CFBundleURLTypes, in order.
    const std::vector<std::string>& urlSchemes() const { return _urlSchemes; }

    // Reads the environment and Info.plist again (tests that move ZUMI_RESOURCES).
    static void reloadMainBundle();

private:
    explicit NSBundle(std::string resourcePath);
    std::string _resourcePath;
    std::vector<std::string> _urlSchemes;
    std::map<std::string, std::string> _info;
};

// The Foundation version of the system the application believes it runs on:
// one of the iOS 7 line, newer than iOS 6.1's.
inline constexpr double NSFoundationVersionNumber_iOS_6_1 = 993.00;
inline constexpr double NSFoundationVersionNumber = 1047.25;
