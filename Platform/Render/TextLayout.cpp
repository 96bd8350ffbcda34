/*
 * Lays out a paragraph with Pango from a TextStyle and derives the measurements callers and
 * RenderContext read: shown line count, size, shown rectangle, clip and x offset. The constructor
 * works in order: repair the UTF-8, flatten newlines for one-line text, set font and attributes,
 * then width, wrapping and alignment, then count the lines that fit maxHeight, turn on ellipsizing
 * only on overflow, and finally walk the shown lines for their extents. A clipped single line is
 * laid out unwrapped and then either cut by a clip box or shifted by _offsetX to align it. The
 * caret, hit-test and range queries ask Pango and shift by _offsetX so they match where the text
 * is drawn.
 */
#include "Platform/Render/TextLayout.h"

#include "Platform/Render/PangoShared.h"

#include <algorithm>
#include <limits>

namespace {

// Text from outside (stored tasks, typed input) may carry broken UTF-8; Pango
// only warns and drops the text, so broken sequences are replaced first.
std::string validUTF8(std::string_view text)
{
    // Valid text is copied as it is; otherwise GLib returns a new repaired string, which is freed
    // here after copying.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(repaired);
    g_free(repaired);
    return result;
}

bool isTruncating(TextBreakMode mode)
{
    return mode == TextBreakMode::TruncateHead || mode == TextBreakMode::TruncateTail
        || mode == TextBreakMode::TruncateMiddle;
}

// Modes that do not truncate map to no ellipsis.
PangoEllipsizeMode ellipsizeMode(TextBreakMode mode)
{
    switch (mode) {
    case TextBreakMode::TruncateHead:
        return PANGO_ELLIPSIZE_START;
    case TextBreakMode::TruncateMiddle:
        return PANGO_ELLIPSIZE_MIDDLE;
    case TextBreakMode::TruncateTail:
        return PANGO_ELLIPSIZE_END;
    default:
        return PANGO_ELLIPSIZE_NONE;
    }
}

PangoAlignment pangoAlignment(TextAlign align)
{
    switch (align) {
    case TextAlign::Center:
        return PANGO_ALIGN_CENTER;
    case TextAlign::Right:
        return PANGO_ALIGN_RIGHT;
    default:
        return PANGO_ALIGN_LEFT;
    }
}

// Pango measures in PANGO_SCALE units per point; toPango rounds to the nearest unit, so 1.5 points
// becomes 1536.
constexpr double toPoints(int pangoUnits) { return double(pangoUnits) / PANGO_SCALE; }
int toPango(double points) { return static_cast<int>(std::lround(points * PANGO_SCALE)); }

} // namespace

TextLayout::TextLayout(std::string_view text, const TextStyle& style)
    : _style(style)
{
    std::string content = validUTF8(text);
    // Newline and return bytes never occur inside a multi-byte UTF-8 sequence, so replacing bytes
    // keeps the text valid; a "\r\n" pair becomes two spaces.
    const bool singleLine = style.maxLines == 1;
    if (singleLine)
        std::replace_if(content.begin(), content.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    // A negative width counts as unlimited.
    const bool hasWidth = style.width.has_value() && *style.width >= 0;
    // A clipped single line is not wrapped: it runs on and is cut at the edge.
    const bool clipsOneLine = singleLine && hasWidth && style.breakMode == TextBreakMode::Clip;

    // The layout is released in the destructor; all later queries read it.
    _layout = pango_layout_new(renderPangoContext());
    PangoFontDescription* desc = newPangoFontDescription(style.font);
    pango_layout_set_font_description(_layout, desc);
    pango_font_description_free(desc);
    PangoAttrList* attrs = pango_attr_list_new();
    // A word broken across lines is broken as it stands: the platform's text
    // never adds a hyphen where it wraps inside a word.
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    if (style.letterSpacing != 0)
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(toPango(style.letterSpacing)));
    pango_layout_set_attributes(_layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_text(_layout, content.data(), static_cast<int>(content.size()));

    // CharWrap breaks anywhere; the other modes break between words and fall back to characters
    // for a word wider than the line. A clipped single line gets no width and left alignment here,
    // its alignment coming later from _offsetX.
    if (hasWidth && !clipsOneLine) {
        pango_layout_set_width(_layout, toPango(*style.width));
        pango_layout_set_wrap(
            _layout, style.breakMode == TextBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(_layout, pangoAlignment(style.alignment));
    } else if (!hasWidth) {
        // Lines of an unbounded layout align within its widest line.
        pango_layout_set_alignment(_layout, pangoAlignment(style.alignment));
    }

    int maxLines = style.maxLines;
    // Counts the lines whose bottom lies within maxHeight, stopping at the first that does not;
    // with 17-point lines and maxHeight 40 the bottoms are 17, 34 and 51, so 2 fit, and maxLines 3
    // or 0 becomes 2.
    if (style.maxHeight) {
        int fitting = 0;
        PangoLayoutIter* iter = pango_layout_get_iter(_layout);
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            // The 1e-6 tolerance keeps a line ending exactly at maxHeight from being dropped by
            // rounding.
            if (toPoints(logical.y + logical.height) > *style.maxHeight + 1e-6)
                break;
            ++fitting;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        // The first line is kept even when it alone is taller than maxHeight.
        fitting = std::max(fitting, 1);
        maxLines = maxLines > 0 ? std::min(maxLines, fitting) : fitting;
    }
    // Ellipsizing is turned on only with a width, a line limit, a truncating mode and more lines
    // than the limit; a negative height asks Pango for at most that many lines, the last ending in
    // the ellipsis.
    if (hasWidth && maxLines > 0 && isTruncating(style.breakMode)
        && pango_layout_get_line_count(_layout) > maxLines) {
        pango_layout_set_ellipsize(_layout, ellipsizeMode(style.breakMode));
        pango_layout_set_height(_layout, -maxLines);
    }

    // The count is read after ellipsizing, which can reduce it.
    const int lines = pango_layout_get_line_count(_layout);
    _shownLines = maxLines > 0 ? std::min(lines, maxLines) : lines;
    _truncated = _shownLines < lines || pango_layout_is_ellipsized(_layout);

    // Walks only the shown lines: the first line's baseline, the leftmost line start, the widest
    // line and the bottom of the last shown line. The do-while visits at least one line, so an
    // empty text still measures one line.
    double minX = std::numeric_limits<double>::max(), maxWidth = 0, bottom = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(_layout);
    int index = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        if (index == 0)
            _baseline = toPoints(pango_layout_iter_get_baseline(iter));
        minX = std::min(minX, toPoints(logical.x));
        maxWidth = std::max(maxWidth, toPoints(logical.width));
        bottom = toPoints(logical.y + logical.height);
        ++index;
    } while (index < _shownLines && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    if (minX == std::numeric_limits<double>::max())
        minX = 0;

    _size = { maxWidth, bottom };
    // x starts at the leftmost line, which is past 0 for centered or right-aligned lines.
    _shownRect = { { minX, 0 }, _size };

    if (clipsOneLine) {
        const double width = *style.width;
        if (maxWidth > width) {
            _truncated = true;
            _size.width = width;
            _shownRect = { { 0, 0 }, _size };
            _clip = CGRect { { 0, 0 }, { width, bottom } };
        } else {
            double free = width - maxWidth;
            _offsetX = style.alignment == TextAlign::Center ? free / 2 : style.alignment == TextAlign::Right ? free : 0;
            _shownRect = { { _offsetX, 0 }, _size };
        }
    } else if (_shownLines < lines) {
        // Lines past the last shown one are laid out but must not be drawn.
        _clip = CGRect { { -1e6, 0 }, { 2e6, bottom } };
    }
}

// The index is clamped to the layout's own text, which is the repaired text with any flattened
// newlines; only the strong caret is used, and its width is 0.
CGRect TextLayout::caretRectAtIndex(size_t index) const
{
    PangoRectangle strong;
    size_t length = std::string_view(pango_layout_get_text(_layout)).size();
    pango_layout_get_cursor_pos(_layout, static_cast<int>(std::min(index, length)), &strong, nullptr);
    return { { toPoints(strong.x) + _offsetX, toPoints(strong.y) }, { 0, toPoints(strong.height) } };
}

size_t TextLayout::indexAtPoint(CGPoint point) const
{
    const char* text = pango_layout_get_text(_layout);
    int index = 0, trailing = 0;
    // Subtracting _offsetX undoes the alignment shift applied when drawing.
    pango_layout_xy_to_index(_layout, toPango(point.x - _offsetX), toPango(point.y), &index, &trailing);
    // Past the middle of a character: the caret goes after it.
    const char* at = g_utf8_offset_to_pointer(text + index, trailing);
    return static_cast<size_t>(at - text);
}

std::vector<CGRect> TextLayout::rectsForRange(size_t start, size_t end) const
{
    std::vector<CGRect> rects;
    // An empty or inverted range covers nothing.
    if (end <= start)
        return rects;
    PangoLayoutIter* iter = pango_layout_get_iter(_layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        size_t lineStart = static_cast<size_t>(line->start_index);
        size_t lineEnd = lineStart + static_cast<size_t>(line->length);
        // Skips lines wholly outside the range, and a non-empty line that ends exactly where the
        // range starts; continue in a do-while still reaches the iterator's advance below.
        if (lineEnd < start || lineStart > end || (lineEnd == start && line->length > 0))
            continue;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        int* ranges = nullptr;
        int count = 0;
        // The range is cut to the line's bytes; Pango returns start and end x pairs in its units
        // in an array freed below.
        pango_layout_line_get_x_ranges(line, static_cast<int>(std::max(start, lineStart)),
            static_cast<int>(std::min(end, lineEnd)), &ranges, &count);
        for (int i = 0; i < count; ++i) {
            double x0 = toPoints(ranges[2 * i]), x1 = toPoints(ranges[2 * i + 1]);
            // Zero-width pairs are dropped, so no empty boxes are returned.
            if (x1 > x0)
                rects.push_back({ { x0 + _offsetX, toPoints(logical.y) }, { x1 - x0, toPoints(logical.height) } });
        }
        g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return rects;
}

TextLayout::~TextLayout()
{
    // A layout is only absent if construction never reached creating it.
    if (_layout)
        g_object_unref(_layout);
}
