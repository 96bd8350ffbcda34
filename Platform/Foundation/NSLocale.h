#pragma once

#include <string>

enum NSLocaleKey { NSLocaleIdentifier, NSLocaleLanguageCode, NSLocaleCountryCode };

// A locale named by its identifier ("en_US", "ko_KR", "en_US_POSIX"). Only
// what formatting and the font choice read: the language and the region.
class NSLocale {
public:
    explicit NSLocale(std::string identifier);

    // The process's locale: what LC_ALL, LC_MESSAGES or LANG names
    // ("ko_KR.UTF-8" → "ko_KR"); the C and POSIX locales read as
    // "en_US_POSIX". Settable, for tests and the host.
    static NSLocale currentLocale();
    static void setCurrentLocale(const NSLocale& locale);
    static void resetCurrentLocale();

    const std::string& localeIdentifier() const { return _identifier; }
    std::string languageCode() const;
    std::string countryCode() const;
    std::string objectForKey(NSLocaleKey key) const;

    bool operator==(const NSLocale& other) const { return _identifier == other._identifier; }

private:
    std::string _identifier;
};
