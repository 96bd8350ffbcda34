/*
 * The service key lives in one process-wide optional guarded by a mutex, so provideAPIKey, APIKey
 * and reset can be called from different threads.
 */
#include "Platform/MapKit/GMSServices.h"

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/ProcessReset.h"

#include <mutex>

namespace {

const ProcessReset mapServices(&GMSServices::reset);

std::mutex gLock;
std::optional<std::string> gKey;

} // namespace

bool GMSServices::provideAPIKey(const std::string& key)
{
    // An empty key is refused and leaves any earlier key in place.
    if (key.empty())
        return false;
    std::lock_guard lock(gLock);
    gKey = key;
    return true;
}

std::optional<std::string> GMSServices::APIKey()
{
    std::lock_guard lock(gLock);
    return gKey;
}

std::optional<std::string> GMSServices::openSourceLicenseInfo()
{
    return NSBundle::mainBundle().stringForResource("MapData", "license");
}

void GMSServices::reset()
{
    std::lock_guard lock(gLock);
    gKey.reset();
}
