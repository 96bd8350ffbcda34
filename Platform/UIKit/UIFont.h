#pragma once

#include "Platform/Foundation/NSObject.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/Render/Fonts.h"

#include <memory>
#include <string>

// A font by its PostScript name and point size. Names resolve through the
// application's font aliases onto installed families, so a font either loads
// with the same metrics everywhere or does not load at all.
class UIFont : public NSObject {
public:
    // nullptr when the name is not one the aliases know, its family is not
    // installed, or the size is not a positive number. Fonts are shared per
    // (name, size).
    static std::shared_ptr<UIFont> fontWithName(const std::string& fontName, CGFloat fontSize);
    static std::shared_ptr<UIFont> systemFontOfSize(CGFloat fontSize);
    static std::shared_ptr<UIFont> boldSystemFontOfSize(CGFloat fontSize);

    std::shared_ptr<UIFont> fontWithSize(CGFloat fontSize) const;

    const std::string& fontName() const { return _spec.family; }
    CGFloat pointSize() const { return _spec.pointSize; }
    CGFloat ascender() const { return _metrics.ascender; }
    CGFloat descender() const { return _metrics.descender; }
    // The height of one line of text set in this font.
    CGFloat lineHeight() const { return _metrics.lineHeight; }

    // What the renderer sets text with.
    const FontSpec& spec() const { return _spec; }

    UIFont(FontSpec spec, FontMetrics metrics);

private:
    // The PostScript names behind systemFontOfSize and boldSystemFontOfSize.
    static const std::string& systemFontName();
    static const std::string& boldSystemFontName();

    FontSpec _spec;
    FontMetrics _metrics;
};
