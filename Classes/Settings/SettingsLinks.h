#pragma once

// The fixed outside addresses the settings pages open or share. They are
// kept as text and percent-escaped (UTF-8) when they become URLs.
namespace SettingsLinks {

// The product's store page and the short link to it in share texts.
inline constexpr const char* kStorePage = "https://zumi-app.example.com/store/zumi to-do";
inline constexpr const char* kShortStoreLink = "https://zumi-app.example.com/s/zumi";
// The product's handle on the micro-blogging service and its pages on the
// two social networks.
inline constexpr const char* kTwitterHandle = "@zumi_app";
inline constexpr const char* kTwitterPage = "https://twitter.com/zumi_app";
inline constexpr const char* kFacebookPage = "https://www.facebook.com/zumi.app";
inline constexpr const char* kFacebookMobilePage = "https://m.facebook.com/zumi.app";
// The maker's contact address.
inline constexpr const char* kContactMail = "mailto:hello@zumi-app.example.com";
// The store pages of the maker's two other applications.
inline constexpr const char* kGlimmerboxStorePage = "https://zumi-app.example.com/store/glimmerbox";
inline constexpr const char* kTickletStorePage = "https://zumi-app.example.com/store/ticklet";

// The share text of the settings and of the tweet that unlocks a theme:
// the text, the short link, a blank and the handle.
inline constexpr const char* kShareText =
    "I am using a 'ZUMI' World's Smartest Reminder & To-do list!! You should try it, too. "
    "https://zumi-app.example.com/s/zumi @zumi_app";

} // namespace SettingsLinks
