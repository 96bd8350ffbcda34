#pragma once

#include <string>

// The addresses a stored place is handed over with: the outside map
// application's own scheme, and the web map every browser opens.
namespace MapLinks {

inline constexpr const char* kWebMapHost = "maps.google.com";
inline constexpr const char* kMapApplicationScheme = "comgooglemaps";

// https://<host>/maps?z=<zoom truncated>&t=m&q=loc:<lat>+<lon>&sensor=true
std::string webMapLink(double zoom, double latitude, double longitude);
// comgooglemaps://?q=<lat>,<lon>&center=<lat>,<lon>&zoom=<zoom truncated>&views=transit
std::string mapApplicationLink(double zoom, double latitude, double longitude);

// The zoom truncated to a whole number, kept within int (NaN gives 0).
int truncatedZoom(double zoom);

} // namespace MapLinks
