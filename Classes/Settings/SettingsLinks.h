#pragma once

#include <string>

// The maker's outside addresses that the settings pages and the rate prompt
// open or share: the product's store pages, its social pages and handle, the
// contact mail. Whoever ships the program sets them under "maker" in the
// bundle's services.json; an address that is not set is "" (its button opens
// nothing). They are kept as text and percent-escaped (UTF-8) when they
// become URLs.
namespace SettingsLinks {

// The product's store page, the page that asks for a review, and the short
// link to the store page in share texts.
std::string storePage();
std::string reviewPage();
std::string shortStoreLink();
// The product's handle on the micro-blogging service ("@..."), and its pages
// there and on the social network (the network's full and mobile sites).
std::string twitterHandle();
std::string twitterPage();
std::string facebookPage();
std::string facebookMobilePage();
// The maker's contact address, a mailto: URL.
std::string contactMail();
// The store pages of the maker's two other applications.
std::string glimmerboxStorePage();
std::string tickletStorePage();

// The share text of the settings and of the tweet that unlocks a theme:
// the text, the short link, a blank and the handle.
std::string shareText();

} // namespace SettingsLinks
