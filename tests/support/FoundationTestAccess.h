#pragma once

// What the tests read of Foundation's objects and the program never asks:
// each class names its <Class>TestAccess a friend, and the tests reach those
// members only through it.

#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Foundation/NSKeyedUnarchiver.h"
#include "Platform/Foundation/NSNotificationCenter.h"

#include <cstddef>
#include <string>

class HTTPClientTestAccess {
public:
    static std::size_t pendingCount(const HTTPClient& client) { return client.pendingCount(); }
    static std::string userAgent(const HTTPClient& client) { return client.userAgent(); }
};

class NSKeyedUnarchiverTestAccess {
public:
    static const std::string& rootClassName(const NSKeyedUnarchiver& coder) { return coder.rootClassName(); }
};

class NSNotificationCenterTestAccess {
public:
    static std::size_t observerCount(const NSNotificationCenter& center, const std::string& name)
    {
        return center.observerCount(name);
    }
};
