/*
 * Hands out fonts from one process-wide cache, keyed by name and point size and guarded by a
 * single mutex. Each name is checked against the renderer's installed aliases once, and that
 * answer, found or not, is kept. Metrics are asked of the renderer only the first time a (name,
 * size) pair is requested. The system-font helpers and fontWithSize all go through fontWithName,
 * so they share the cache.
 */
#include "Platform/UIKit/UIFont.h"

#include <cmath>
#include <map>
#include <mutex>

namespace {

struct FontCache {
    std::mutex lock;
    std::map<std::string, bool> known;
    // Keyed by exact size, so 12 and 12.5 are separate entries with separate metrics.
    std::map<std::pair<std::string, double>, std::shared_ptr<UIFont>> fonts;
};

FontCache& cache()
{
    static FontCache c;
    return c;
}

} // namespace

UIFont::UIFont(FontSpec spec, FontMetrics metrics)
    : _spec(std::move(spec))
    , _metrics(metrics)
{
}

const std::string& UIFont::systemFontName()
{
    static const std::string name = ".HelveticaNeueUI";
    return name;
}

const std::string& UIFont::boldSystemFontName()
{
    static const std::string name = ".HelveticaNeueUI-Bold";
    return name;
}

std::shared_ptr<UIFont> UIFont::fontWithName(const std::string& fontName, CGFloat fontSize)
{
    // Rejects NaN, infinities, zero and negative sizes before taking the lock.
    if (fontName.empty() || !std::isfinite(fontSize) || fontSize <= 0)
        return nullptr;
    FontCache& c = cache();
    std::lock_guard guard(c.lock);
    auto key = std::make_pair(fontName, fontSize);
    if (auto found = c.fonts.find(key); found != c.fonts.end())
        return found->second;
    auto knownEntry = c.known.find(fontName);
    if (knownEntry == c.known.end())
        knownEntry = c.known.emplace(fontName, RenderFonts::isAliasedAndInstalled(fontName)).first;
    if (!knownEntry->second)
        return nullptr;
    FontSpec spec;
    spec.family = fontName;
    spec.pointSize = fontSize;
    auto font = std::make_shared<UIFont>(spec, RenderFonts::metrics(spec));
    c.fonts.emplace(key, font);
    return font;
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(CGFloat fontSize) { return fontWithName(systemFontName(), fontSize); }

std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(CGFloat fontSize)
{
    return fontWithName(boldSystemFontName(), fontSize);
}

std::shared_ptr<UIFont> UIFont::fontWithSize(CGFloat fontSize) const { return fontWithName(fontName(), fontSize); }
