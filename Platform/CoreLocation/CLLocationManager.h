#pragma once

#include "Platform/Foundation/NSObject.h"

// The platform's values.
enum CLAuthorizationStatus {
    kCLAuthorizationStatusNotDetermined = 0,
    kCLAuthorizationStatusRestricted = 1,
    kCLAuthorizationStatusDenied = 2,
    kCLAuthorizationStatusAuthorized = 3,
};

// Whether the device's location services are on and what the application
// may do with them. A desktop has no per-application location consent, so
// the stand-in starts with the services on and the application authorised,
// as someone who starts it there expects; tests (and the host) set other
// states. Readable from any thread.
class CLLocationManager : public NSObject {
public:
    static bool locationServicesEnabled();
    static CLAuthorizationStatus authorizationStatus();

    static void setLocationServicesEnabled(bool enabled);
    static void setAuthorizationStatus(CLAuthorizationStatus status);
    // Back to the desktop's state: on and authorised.
    static void resetAuthorization();
};
