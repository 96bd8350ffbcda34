#pragma once

#include "Platform/Render/CGGeometry.h"
#include "Platform/Render/Fonts.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoLayout PangoLayout;

// How lines end: the phone's line break modes. Every mode but CharWrap breaks
// lines between words; they differ in what happens to the last line that
// still fits: WordWrap and CharWrap drop the rest, Clip cuts it at the edge
// (a single line is not wrapped at all but clipped), the Truncate modes put an
// ellipsis at the head, middle or tail.
enum class TextBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };
enum class TextAlign { Left, Center, Right };

struct TextStyle {
    FontSpec font;
    // Lines are broken to this width; unlimited when empty (only newlines
    // start a line).
    std::optional<double> width;
    TextBreakMode breakMode = TextBreakMode::WordWrap;
    TextAlign alignment = TextAlign::Left;
    // 0: as many lines as the text needs. With 1, newlines read as spaces.
    int maxLines = 0;
    // Only the lines that fit wholly in this height are shown (at least one).
    std::optional<double> maxHeight;
    // Extra space between letters, in points (may be negative).
    double letterSpacing = 0;
};

// A paragraph of text laid out with Pango in points. Measuring and drawing go
// through the same object, so a size taken for layout is the size that is
// drawn. Layouts do not depend on the scale they are drawn at: hinting and
// glyph position rounding are off.
class TextLayout {
public:
    TextLayout(std::string_view text, const TextStyle& style);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    const TextStyle& style() const { return _style; }

    // Width of the widest shown line and height of the shown lines, in
    // points, not rounded. An empty text is one line high and 0 wide.
    CGSize size() const { return _size; }
    int lineCount() const { return _shownLines; }

    // Where the shown lines lie relative to the layout's origin: x within the
    // box [0, width] (or [0, size.width] when the width is unlimited).
    CGRect shownRect() const { return _shownRect; }
    // The box drawing is clipped to, relative to the origin; empty when
    // drawing needs no clip.
    std::optional<CGRect> clipRect() const { return _clip; }

    // The same for a caret before the byte at `index` of the text (the end
    // when past it).
    CGRect caretRectAtIndex(size_t index) const;
    // The byte index of the caret position nearest to a point relative to
    // the origin: a point above the first line or below the last one lands
    // on that line, one beside a line at its start or end.
    size_t indexAtPoint(CGPoint point) const;
    // The boxes that cover the bytes [start, end) of the text, one or more a
    // line, relative to the origin (selections, underlines).
    std::vector<CGRect> rectsForRange(size_t start, size_t end) const;

    // For RenderContext: the Pango layout and the x offset to draw it at.
    PangoLayout* pangoLayout() const { return _layout; }
    double drawOffsetX() const { return _offsetX; }

private:
    friend class TextLayoutTestAccess;
    // True when some of the text is not shown (lines dropped, an ellipsis,
    // or a single line clipped).
    bool isTruncated() const { return _truncated; }

    TextStyle _style;
    PangoLayout* _layout = nullptr;
    CGSize _size;
    CGRect _shownRect;
    std::optional<CGRect> _clip;
    double _offsetX = 0;
    double _baseline = 0;
    int _shownLines = 1;
    bool _truncated = false;
};
