/*
 * Gives each application one text pasteboard, stored on the application object. Reads and writes
 * go to a process-wide store when one is set, otherwise to that pasteboard's own field. Text read
 * from either place is checked as UTF-8 and dropped when invalid.
 */
#include "Platform/UIKit/UIPasteboard.h"

#include "Platform/UIKit/UIApplication.h"

#include <any>

namespace {

// Only this variable's address is used, as the key under which the application holds the
// pasteboard.
const char kPasteboardKey = 0;
std::shared_ptr<UIPasteboardStore> gSystemStore;

bool isValidUTF8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length, 1 to 4, or 0 for a byte that cannot
        // start a sequence.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        char32_t code = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point.
        static constexpr char32_t kSmallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

} // namespace

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard()
{
    auto app = UIApplication::sharedApplication();
    auto stored = app->associatedObject(&kPasteboardKey);
    // Fails when nothing, or something of another type, is stored, and a new pasteboard is stored
    // in its place.
    if (auto* pasteboard = std::any_cast<std::shared_ptr<UIPasteboard>>(&stored))
        return *pasteboard;
    auto pasteboard = std::make_shared<UIPasteboard>();
    app->setAssociatedObject(&kPasteboardKey, pasteboard);
    return pasteboard;
}

std::optional<std::string> UIPasteboard::string() const
{
    // A set store takes precedence over the in-memory text, and both are checked.
    auto text = gSystemStore ? gSystemStore->read() : _string;
    if (text && !isValidUTF8(*text))
        return std::nullopt;
    return text;
}

void UIPasteboard::setString(const std::string& text)
{
    if (gSystemStore)
        gSystemStore->write(text);
    else
        _string = text;
}

void UIPasteboard::setSystemStore(std::shared_ptr<UIPasteboardStore> store) { gSystemStore = std::move(store); }
