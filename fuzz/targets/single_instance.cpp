// What a second start hands the running window over its socket: the
// message, then each URL as the application takes it apart (the logins
// coming back from the browser) and each notification handed over.

#include "FuzzTarget.h"

#include "Platform/Foundation/NSURLComponents.h"
#include "Platform/Host/ApplicationHost.h"
#include "Platform/Host/SingleInstance.h"
#include "Platform/UIKit/UILocalNotification.h"

namespace {

void takeApart(const std::string& url)
{
    ApplicationHost::isApplicationURL(url);
    ApplicationHost::isOpenableURL(url);
    auto parts = NSURLComponents::componentsWithString(url);
    if (!parts)
        return;
    auto items = parts->queryItems();
    for (const char* name : { "state", "code", "error", "oauth_token", "oauth_verifier", "denied" })
        NSURLComponents::valueForItem(items, name);
    NSURLComponents::stringByRemovingPercentEncoding(parts->path());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes = fuzz::text(data, size);
    static const std::string handOff = "--notification=";
    // The whole input as a message, and as one URL.
    if (auto urls = SingleInstance::decodeMessage(bytes)) {
        for (const auto& item : *urls) {
            if (item.rfind(handOff, 0) == 0) {
                NSError error;
                UILocalNotification::notificationWithLaunchArgument(item.substr(handOff.size()), &error);
            } else {
                takeApart(item);
            }
        }
    }
    takeApart(bytes);
    return 0;
}
