/*
 * Holds the process-wide location-services switch and authorisation status in atomics, so any
 * thread may read or set them; both start on and authorised, and resetAuthorization restores that.
 */
#include "Platform/CoreLocation/CLLocationManager.h"

#include "Platform/Foundation/ProcessReset.h"

#include <atomic>

namespace {

// Registered at load, so each ProcessReset of the program's state calls resetAuthorization.
const ProcessReset authorization(&CLLocationManager::resetAuthorization);

std::atomic<bool> gServicesEnabled { true };
std::atomic<CLAuthorizationStatus> gStatus { kCLAuthorizationStatusAuthorized };

} // namespace

bool CLLocationManager::locationServicesEnabled() { return gServicesEnabled.load(); }

CLAuthorizationStatus CLLocationManager::authorizationStatus() { return gStatus.load(); }

void CLLocationManager::setLocationServicesEnabled(bool enabled) { gServicesEnabled = enabled; }

void CLLocationManager::setAuthorizationStatus(CLAuthorizationStatus status) { gStatus = status; }

void CLLocationManager::resetAuthorization()
{
    gServicesEnabled = true;
    gStatus = kCLAuthorizationStatusAuthorized;
}
