/*
 * Keeps one process-wide current locale and parses language and region out of a locale identifier.
 * currentLocale reads LC_ALL, LC_MESSAGES and LANG on its first call and caches the result under a
 * mutex. setCurrentLocale replaces the cached value, and resetCurrentLocale clears it so the next
 * call reads the environment again. The constructor turns '-' into '_', so the parsers below only
 * ever split on '_'.
 */
#include "Platform/Foundation/NSLocale.h"

#include "Platform/Foundation/ProcessReset.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

const ProcessReset currentLocale(&NSLocale::resetCurrentLocale);

std::mutex gLocaleLock;
std::optional<NSLocale> gCurrent;

// "ko_KR.UTF-8@euro" → "ko_KR"; the C library's own locales → en_US_POSIX.
std::string identifierFromEnvironment()
{
    // The first variable that is set and non-empty wins; an empty one is skipped, not read as a
    // request for the default.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string name = value;
        // With neither '.' nor '@' present, find_first_of gives npos and the whole value is kept;
        // "ko_KR.UTF-8@euro" is cut at index 5, giving "ko_KR".
        name = name.substr(0, name.find_first_of(".@"));
        // An empty name comes from a value such as ".UTF-8".
        if (name.empty() || name == "C" || name == "POSIX")
            return "en_US_POSIX";
        return name;
    }
    return "en_US_POSIX";
}

} // namespace

NSLocale::NSLocale(std::string identifier) : _identifier(std::move(identifier))
{
    // "zh-Hans-CN" becomes "zh_Hans_CN".
    for (char& c : _identifier)
        if (c == '-')
            c = '_';
}

NSLocale NSLocale::currentLocale()
{
    std::lock_guard lock(gLocaleLock);
    // The environment is read under the lock, so concurrent first calls cache a single value.
    if (!gCurrent)
        gCurrent = NSLocale(identifierFromEnvironment());
    return *gCurrent;
}

void NSLocale::setCurrentLocale(const NSLocale& locale)
{
    std::lock_guard lock(gLocaleLock);
    gCurrent = locale;
}

void NSLocale::resetCurrentLocale()
{
    std::lock_guard lock(gLocaleLock);
    gCurrent.reset();
}

std::string NSLocale::languageCode() const
{
    // With no '_', find gives npos and the whole identifier is the language: "ko" gives "ko".
    return _identifier.substr(0, _identifier.find('_'));
}

std::string NSLocale::countryCode() const
{
    auto first = _identifier.find('_');
    if (first == std::string::npos)
        return "";
    auto second = _identifier.find('_', first + 1);
    // For "en_US_POSIX": first is 2 and second is 5, so region is substr(3, 2), which is "US". For
    // "zh_Hans_CN" region is "Hans", and the branch below returns "CN".
    std::string region = _identifier.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // A script subtag ("zh_Hans_CN") is four letters; the region follows it.
    if (region.size() == 4 && second != std::string::npos)
        return _identifier.substr(second + 1, _identifier.find('_', second + 1) - second - 1);
    return region;
}

std::string NSLocale::objectForKey(NSLocaleKey key) const
{
    switch (key) {
    case NSLocaleIdentifier:
        return _identifier;
    case NSLocaleLanguageCode:
        return languageCode();
    case NSLocaleCountryCode:
        return countryCode();
    }
    // Reached only for a key outside the three enumerators.
    return "";
}
