/*
 * Reverse geocoding over HTTP. reverseGeocodeLocation builds a reverse query against the shared
 * service URL and sends it through the shared HTTP client. placemarksFromReply turns the reply
 * into at most one placemark. The URL and Accept-Language settings, shared by every geocoder, sit
 * behind one mutex. Each geocoder has at most one live transfer, since a new request and the
 * destructor cancel the one before, and the body, line count and line length of a reply are all
 * bounded.
 */
#include "Platform/CoreLocation/CLGeocoder.h"

#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/ProcessReset.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <mutex>

namespace {

// Registers a reset that puts the default service URL back, since setServiceURL maps the empty
// string to kDefaultServiceURL.
const ProcessReset geocoderService([] { CLGeocoder::setServiceURL(""); });

std::mutex gSettingsLock;
std::string gServiceURL = CLGeocoder::kDefaultServiceURL;
std::string gLanguage;

constexpr std::size_t kMaxReplyBytes = 256 * 1024;
constexpr std::size_t kMaxLines = 16;
constexpr std::size_t kMaxLineBytes = 256;

std::string formatDegrees(double value)
{
    char text[32];
    // Seven decimals, so 48.8583701 prints as "48.8583701" and -122.4 as "-122.4000000".
    std::snprintf(text, sizeof text, "%.7f", value);
    return text;
}

// A coordinate of the reply: a JSON number or a decimal string.
std::optional<double> degrees(const nlohmann::json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (!value.is_string())
        return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    // strtod must consume the whole string, so "12.5x" is rejected because end stops at 'x'; the
    // empty string is rejected too.
    if (text.empty() || end != text.c_str() + text.size())
        return std::nullopt;
    return parsed;
}

// One address line as plain text on one line: control characters become
// spaces, surrounding blanks go, and an overlong line is cut at a character
// boundary.
std::string plainLine(const std::string& raw)
{
    std::string line;
    for (unsigned char c : raw)
        line += (c < 0x20 || c == 0x7F) ? ' ' : char(c);
    auto first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // first was found, so find_last_not_of finds a position as well; " a b " becomes "a b".
    line = line.substr(first, line.find_last_not_of(' ') - first + 1);
    if (line.size() > kMaxLineBytes) {
        std::size_t cut = kMaxLineBytes;
        // Backs off continuation bytes (10xxxxxx) so the cut falls on a lead byte. If byte 256 is
        // the second byte of a two-byte character, cut moves to 255 and that character is dropped
        // whole.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        line.resize(cut);
    }
    return line;
}

NSError geocodeError(long code, std::string description)
{
    return NSError { kCLErrorDomain, code, std::move(description) };
}

} // namespace

void CLGeocoder::setServiceURL(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    std::lock_guard guard(gSettingsLock);
    gServiceURL = url.empty() ? kDefaultServiceURL : std::move(url);
}

std::string CLGeocoder::serviceURL()
{
    std::lock_guard guard(gSettingsLock);
    return gServiceURL;
}

CLGeocoder::~CLGeocoder() { cancelGeocode(); }

void CLGeocoder::cancelGeocode()
{
    if (_transfer)
        HTTPClient::shared().cancel(_transfer);
    _transfer = 0;
}

void CLGeocoder::reverseGeocodeLocation(const std::shared_ptr<CLLocation>& location, Completion completion)
{
    cancelGeocode();
    if (!location || !CLLocationCoordinate2DIsValid(location->coordinate())) {
        // Reported like any other failure: on a later turn, never inside the call.
        dispatch_async(dispatch_get_main_queue(), [completion] {
            NSError error = geocodeError(kCLErrorGeocodeFoundNoResult, "No valid coordinate to look up");
            if (completion)
                completion({}, &error);
        });
        return;
    }
    const auto c = location->coordinate();
    HTTPRequest request;
    request.url = serviceURL() + "/reverse?format=jsonv2&addressdetails=0&lat=" + formatDegrees(c.latitude)
        + "&lon=" + formatDegrees(c.longitude);
    request.headers.emplace_back("Accept", "application/json");
    {
        std::lock_guard guard(gSettingsLock);
        if (!gLanguage.empty())
            request.headers.emplace_back("Accept-Language", gLanguage);
    }
    request.timeout = 20;
    request.maxResponseBytes = kMaxReplyBytes;
    // The geocoder is held weakly: one that is gone has cancelled the transfer.
    auto weak = weakSelf<CLGeocoder>();
    _transfer = HTTPClient::shared().send(std::move(request), [weak, location, completion](const HTTPResult& result) {
        // Clears the transfer id first, so a later cancelGeocode does not cancel a transfer that
        // has already finished.
        if (auto me = weak.lock())
            me->_transfer = 0;
        NSError error;
        std::vector<std::shared_ptr<CLPlacemark>> placemarks;
        if (!result.ok())
            error = geocodeError(kCLErrorNetwork, result.error.description);
        else if (result.response->status != 200)
            error = geocodeError(kCLErrorNetwork, "The geocoding service answered " + std::to_string(result.response->status));
        else
            placemarks = placemarksFromReply(result.response->body, location, &error);
        // The error is passed only when no placemark came back; each path that leaves placemarks
        // empty has set it.
        if (completion)
            completion(placemarks, placemarks.empty() ? &error : nullptr);
    });
}

std::vector<std::shared_ptr<CLPlacemark>> CLGeocoder::placemarksFromReply(const std::string& body,
    const std::shared_ptr<CLLocation>& asked, NSError* error)
{
    auto fail = [&](long code, std::string text) {
        if (error)
            *error = geocodeError(code, std::move(text));
        return std::vector<std::shared_ptr<CLPlacemark>> {};
    };
    // Parses without exceptions, so a malformed body yields a discarded value instead of throwing.
    auto root = nlohmann::json::parse(body, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return fail(kCLErrorNetwork, "The geocoding reply is not a JSON object");
    if (root.contains("error"))
        return fail(kCLErrorGeocodeFoundNoResult, "The geocoding service found no address here");
    auto name = root.find("display_name");
    if (name == root.end() || !name->is_string())
        return fail(kCLErrorGeocodeFoundNoResult, "The geocoding reply has no address");

    std::shared_ptr<CLLocation> where = asked;
    // A reply coordinate replaces the asked one only when lat and lon both parse and form a valid
    // coordinate; one present without the other fails the reply.
    if (root.contains("lat") || root.contains("lon")) {
        auto lat = root.contains("lat") ? degrees(root["lat"]) : std::nullopt;
        auto lon = root.contains("lon") ? degrees(root["lon"]) : std::nullopt;
        if (!lat || !lon || !CLLocationCoordinate2DIsValid({ *lat, *lon }))
            return fail(kCLErrorNetwork, "The geocoding reply names an impossible coordinate");
        where = std::make_shared<CLLocation>(*lat, *lon);
    }

    std::vector<std::string> lines;
    const auto& text = name->get_ref<const std::string&>();
    std::size_t start = 0;
    // Splits display_name at commas and keeps at most kMaxLines non-empty lines; "10 Main St, ,
    // Springfield" gives "10 Main St" and "Springfield".
    while (start <= text.size() && lines.size() < kMaxLines) {
        std::size_t comma = text.find(',', start);
        std::string line = plainLine(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!line.empty())
            lines.push_back(std::move(line));
        if (comma == std::string::npos)
            break;
        // After a trailing comma, start equals text.size(); the next pass reads an empty tail,
        // finds no comma and stops.
        start = comma + 1;
    }
    if (lines.empty())
        return fail(kCLErrorGeocodeFoundNoResult, "The geocoding reply has no address");
    return { std::make_shared<CLPlacemark>(where, std::move(lines)) };
}
