#pragma once

#include "Platform/CoreLocation/CLLocation.h"
#include "Platform/Foundation/NSError.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The address of a place as the geocoding service gives it. The only key of
// the address dictionary is "FormattedAddressLines": the address as lines,
// most specific first.
class CLPlacemark : public NSObject {
public:
    static constexpr const char* kFormattedAddressLinesKey = "FormattedAddressLines";

    CLPlacemark(std::shared_ptr<CLLocation> location, std::vector<std::string> formattedAddressLines)
        : _location(std::move(location))
    {
        _addressDictionary[kFormattedAddressLinesKey] = std::move(formattedAddressLines);
    }
    const std::shared_ptr<CLLocation>& location() const { return _location; }
    const std::map<std::string, std::vector<std::string>>& addressDictionary() const { return _addressDictionary; }

private:
    std::shared_ptr<CLLocation> _location;
    std::map<std::string, std::vector<std::string>> _addressDictionary;
};

inline constexpr const char* kCLErrorDomain = "kCLErrorDomain";
enum : long {
    kCLErrorNetwork = 2,
    kCLErrorGeocodeFoundNoResult = 8,
    kCLErrorGeocodeCanceled = 10,
};

// Reverse geocoding against a web service that speaks the Nominatim reverse
// interface ({service}/reverse?format=jsonv2&lat=..&lon=..). The completion
// runs on the main thread, once, with placemarks or an error; a geocoder
// that is cancelled (or destroyed) before the reply never calls it. One
// request at a time, as the platform's geocoder.
class CLGeocoder : public NSObject {
public:
    using Completion = std::function<void(const std::vector<std::shared_ptr<CLPlacemark>>& placemarks, const NSError* error)>;

    // The service's base URL for every geocoder; the default is the public
    // Nominatim service.
    static constexpr const char* kDefaultServiceURL = "https://nominatim.openstreetmap.org";
    static void setServiceURL(std::string url);
    static std::string serviceURL();

    CLGeocoder() = default;
    ~CLGeocoder() override;

    void reverseGeocodeLocation(const std::shared_ptr<CLLocation>& location, Completion completion);
    void cancelGeocode();

    // The reply of the service turned into placemarks; outside input, so a
    // reply that is not the expected JSON or names an impossible coordinate
    // is an error.
    static std::vector<std::shared_ptr<CLPlacemark>> placemarksFromReply(const std::string& body,
        const std::shared_ptr<CLLocation>& asked, NSError* error);

private:
    std::uint64_t _transfer = 0;
};
