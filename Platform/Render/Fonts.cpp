/*
 * Holds the process-wide fontconfig configuration and the one Pango context every layout uses,
 * both built once under std::call_once, and answers font queries against them.
 * newPangoFontDescription turns a FontSpec into a description with an absolute size; metrics feeds
 * it to Pango for ascent and descent and measures an empty TextLayout for the line height. Alias
 * checks compare fontconfig's pattern substitution alone with its full font match, which tells a
 * name the alias file maps apart from one the system resolves by itself.
 */
#include "Platform/Render/Fonts.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NSBundle.h"

#include "Platform/Render/PangoShared.h"
#include "Platform/Render/TextLayout.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cstdio>
#include <mutex>

namespace {

struct FontState {
    FcConfig* config = nullptr;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
};

FontState& state()
{
    // Function-local statics with call_once make the first caller from any thread do the set-up,
    // and every later caller sees the finished state.
    static FontState s;
    static std::once_flag once;
    std::call_once(once, [] {
        s.config = FcInitLoadConfig();
        std::string aliases = NSBundle::mainBundle().resourcePath() + "/fonts/fonts.conf";
        // A failed parse only logs: the configuration from FcInitLoadConfig still holds the system
        // fonts, so start-up goes on.
        if (!FcConfigParseAndLoad(s.config, reinterpret_cast<const FcChar8*>(aliases.c_str()), FcTrue))
            logMessage(LogLevel::Warning, "cannot load the font aliases %s; only system fonts are available",
                aliases.c_str());
        FcConfigBuildFonts(s.config);
        // Made current so fontconfig calls that take no configuration also see the alias file.
        FcConfigSetCurrent(s.config);

        s.fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        // Pango's font map is pointed at the same configuration, so layouts and the queries below
        // resolve names the same way.
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(s.fontMap), s.config);
        s.context = pango_font_map_create_context(s.fontMap);

        // Measurements must not depend on the device: no hinting of outlines
        // or metrics, and glyphs placed at fractional positions, so a text is
        // as wide at scale 1 as at scale 2, in tests as in the window.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(s.context, options);
        cairo_font_options_destroy(options);
        // At 72 dots per inch one point is one device unit, so point sizes are used unchanged in
        // user space.
        pango_cairo_context_set_resolution(s.context, 72);
        pango_context_set_round_glyph_positions(s.context, FALSE);
        // The fallback order for characters a font lacks depends on the
        // language; pin it so the machine's locale changes nothing.
        pango_context_set_language(s.context, pango_language_from_string("en"));
    });
    return s;
}

} // namespace

PangoContext* renderPangoContext() { return state().context; }

PangoFontDescription* newPangoFontDescription(const FontSpec& font)
{
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family.c_str());
    // An absolute size is in device units, which at 72 dpi equal points: 12 pt becomes 12 ×
    // PANGO_SCALE.
    pango_font_description_set_absolute_size(desc, font.pointSize * PANGO_SCALE);
    // FontWeight's values (300 to 700) use the same numbering as PangoWeight, so the cast passes
    // them straight through.
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(static_cast<int>(font.weight)));
    pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(
        desc, font.stretch == FontStretch::Condensed ? PANGO_STRETCH_CONDENSED : PANGO_STRETCH_NORMAL);
    return desc;
}

namespace RenderFonts {

// Calling state() is enough to run the one-time set-up.
void ensureLoaded() { state(); }

namespace {

// The family list after the configuration's substitutions, first entry only.
std::string substitutedFamily(FcConfig* config, const std::string& name)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // Only pattern-stage substitution is run, with no defaults and no match, so the first family
    // is whatever the configuration put in front of the requested name.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcChar8* family = nullptr;
    std::string result;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch)
        result = reinterpret_cast<const char*>(family);
    FcPatternDestroy(pattern);
    return result;
}

// The families of the font fontconfig picks for `name`.
std::vector<std::string> matchedFamilies(FcConfig* config, const std::string& name)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    // FcDefaultSubstitute fills in the properties FcFontMatch needs; the match then names the
    // installed font chosen, which can be a fallback unrelated to the request.
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::vector<std::string> families;
    if (match) {
        FcChar8* family = nullptr;
        // A matched font can list several family names, and all are collected.
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i)
            families.emplace_back(reinterpret_cast<const char*>(family));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return families;
}

} // namespace

bool isAliasedAndInstalled(const std::string& name)
{
    FcConfig* config = state().config;
    std::string target = substitutedFamily(config, name);
    // An alias replaces the requested family; an unknown name stays first.
    if (target.empty() || FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(target.c_str()),
                              reinterpret_cast<const FcChar8*>(name.c_str()))
            == 0)
        return false;
    // The alias target counts as installed only if the font fontconfig actually picks lists it; a
    // fallback font means it is not installed.
    for (const std::string& family : matchedFamilies(config, name))
        if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(family.c_str()),
                reinterpret_cast<const FcChar8*>(target.c_str()))
            == 0)
            return true;
    return false;
}

std::string resolvedFamily(const std::string& name)
{
    auto families = matchedFamilies(state().config, name);
    // The first family listed by the chosen font.
    return families.empty() ? std::string() : families.front();
}

FontMetrics metrics(const FontSpec& font)
{
    PangoFontDescription* desc = newPangoFontDescription(font);
    PangoFontMetrics* m = pango_context_get_metrics(renderPangoContext(), desc, nullptr);
    FontMetrics result;
    result.ascender = double(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
    // Pango reports descent as a positive distance; negating it gives the below-baseline sign, so
    // 3 pt of descent becomes −3.
    result.descender = -double(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    pango_font_description_free(desc);
    TextStyle style;
    style.font = font;
    // Taken from an empty layout, so the line height is exactly what TextLayout gives one line.
    result.lineHeight = TextLayout("", style).size().height;
    return result;
}

} // namespace RenderFonts
