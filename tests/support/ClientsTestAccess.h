/*
 * Gives tests the internal counts, paths and keys of the outside services' clients. Each class
 * forwards to the same-named member of one client, or to the static member when no object is
 * passed. Counters for fetches in flight, memory bytes and outstanding requests let a test check
 * that work has finished or been released. The path and key getters show where credentials and
 * caches are kept and which keys are set. The MIME helpers and the key parsers are static and take
 * plain text, so encoding and parsing can be checked with no client built.
 */
#pragma once

// What the tests read of the outside services' clients and the program
// never asks (see FoundationTestAccess.h).

#include "Platform/Analytics/ServiceKeys.h"
#include "Platform/Analytics/UsageAnalytics.h"
#include "Platform/Cloud/DBRestClient.h"
#include "Platform/Cloud/DBSession.h"
#include "Platform/MapKit/GMSServices.h"
#include "Platform/MapKit/MapTileCache.h"
#include "Platform/MessageUI/MFMimeMessage.h"
#include "Platform/Social/ACAccountSignInViewController.h"
#include "Platform/Social/FBSession.h"
#include "Platform/Social/SLComposeViewController.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class MapTileCacheTestAccess {
public:
    static std::size_t fetchesInFlight(const MapTileCache& cache) { return cache.fetchesInFlight(); }
    static std::size_t memoryBytes(const MapTileCache& cache) { return cache.memoryBytes(); }
};

class DBRestClientTestAccess {
public:
    // Requests made and not yet reported.
    static std::size_t requestCount(const DBRestClient& client) { return client.requestCount(); }
};

class DBSessionTestAccess {
public:
    static std::string credentialsPath(const DBSession& session) { return session.credentialsPath(); }
    static std::string urlScheme(const DBSession& session) { return session.urlScheme(); }
};

class ACAccountSignInViewControllerTestAccess {
public:
    static const std::string& statusMessage(const ACAccountSignInViewController& sheet)
    {
        return sheet.statusMessage();
    }
    static const std::shared_ptr<UITextField>& pinField(const ACAccountSignInViewController& sheet)
    {
        return sheet.pinField();
    }
};

class SLComposeViewControllerTestAccess {
public:
    static const std::optional<std::string>& errorMessage(const SLComposeViewController& sheet)
    {
        return sheet.errorMessage();
    }
};

class FBSessionTestAccess {
public:
    static std::string tokenCachePath() { return FBSession::tokenCachePath(); }
};

class GMSServicesTestAccess {
public:
    // The optional is passed on as is, so a test can tell an empty result apart from an empty
    // string.
    static std::optional<std::string> APIKey() { return GMSServices::APIKey(); }
};

class UsageAnalyticsTestAccess {
public:
    static std::optional<std::string> sessionAPIKey() { return UsageAnalytics::sessionAPIKey(); }
};

class MFMimeMessageTestAccess {
public:
    // Takes a string_view, so a test can pass in bytes above 127 or embedded zero bytes exactly as
    // given.
    static std::string quotedPrintable(std::string_view text) { return MFMimeMessage::quotedPrintable(text); }
    static std::string textHeader(std::string_view name, std::string_view value)
    {
        return MFMimeMessage::textHeader(name, value);
    }
};

class ServiceKeysTestAccess {
public:
    static std::optional<ServiceKeys> keysFromFile(const std::string& path, NSError* error = nullptr)
    {
        // The error pointer defaults to null, so tests that only check the optional can leave it
        // out; it is passed on as given.
        return ServiceKeys::keysFromFile(path, error);
    }
    static std::optional<ServiceKeys> keysFromJSON(const std::string& json, NSError* error = nullptr)
    {
        return ServiceKeys::keysFromJSON(json, error);
    }
};
