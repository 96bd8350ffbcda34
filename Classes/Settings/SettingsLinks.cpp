/*
 * Reads each maker link from the main bundle's service keys, under the "maker" group, at the
 * moment it is asked for. Missing bundle keys and an entry that is not set both give the empty
 * string.
 */
#include "Classes/Settings/SettingsLinks.h"

#include "Platform/Analytics/ServiceKeys.h"

namespace SettingsLinks {

namespace {

// Read when asked (a tap), so the file is the one place that says it.
std::string makerValue(const char* name)
{
    auto keys = ServiceKeys::mainBundleKeys();
    // Nothing is cached, so every call does this lookup again.
    return keys ? keys->value("maker", name).value_or("") : "";
}

} // namespace

std::string storePage() { return makerValue("storePage"); }
std::string reviewPage() { return makerValue("reviewPage"); }
std::string shortStoreLink() { return makerValue("shortStoreLink"); }
std::string twitterHandle() { return makerValue("twitterHandle"); }
std::string twitterPage() { return makerValue("twitterPage"); }
std::string facebookPage() { return makerValue("facebookPage"); }
std::string facebookMobilePage() { return makerValue("facebookMobilePage"); }
std::string contactMail() { return makerValue("contactMail"); }
std::string glimmerboxStorePage() { return makerValue("glimmerboxStorePage"); }
std::string tickletStorePage() { return makerValue("tickletStorePage"); }

// With the link and handle unset, the text ends in two blanks: the one after "too." and the
// separator before the empty handle.
std::string shareText()
{
    return "I am using a 'ZUMI' World's Smartest Reminder & To-do list!! You should try it, too. " + shortStoreLink()
        + " " + twitterHandle();
}

} // namespace SettingsLinks
