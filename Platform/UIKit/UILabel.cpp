/*
 * Implements the label: every property setter goes through assign, which drops the cached layout
 * and asks for a redraw. layoutForSize builds one TextLayout per bounds size and keeps it until
 * the next change. That layout uses textFitForWidth, which first closes up the letters and then
 * shrinks the font of a single overwide line. drawContent draws the cached layout centred
 * vertically, while textRectForBounds and sizeThatFits measure the text for callers.
 */
#include "Platform/UIKit/UILabel.h"

#include "Platform/Render/RenderContext.h"
#include "Platform/Render/TextLayout.h"
#include "Platform/UIKit/UIFont.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kDefaultFontSize = 17;
// How far letters may close up, as a share of the font size per gap.
constexpr CGFloat kMaxLetterTightening = 0.1;

// Counts UTF-8 lead bytes (any byte not of the form 10xxxxxx), so each code point counts once. For
// example, "héllo" is 6 bytes but 5 letters, giving 4 gaps; empty or one-letter text gives 0.
size_t letterGaps(const std::string& text)
{
    size_t letters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++letters;
    return letters > 1 ? letters - 1 : 0;
}

} // namespace

UILabel::UILabel(CGRect frame)
    : UIView(frame)
    , _font(UIFont::systemFontOfSize(kDefaultFontSize))
{
    setUserInteractionEnabled(false);
}

void UILabel::textDidChange()
{
    // The next layoutForSize rebuilds the layout, whatever size it is asked for.
    _layout.reset();
    setNeedsDisplay();
}

void UILabel::setText(std::optional<std::string> text)
{
    // Equal text returns early, so the cached layout and the drawing stay as they are.
    if (_text == text)
        return;
    assign(_text, std::move(text));
}

void UILabel::setFont(std::shared_ptr<UIFont> font)
{
    assign(_font, font ? std::move(font) : UIFont::systemFontOfSize(kDefaultFontSize));
}

void UILabel::setTextColor(UIColor color) { assign(_textColor, color); }

void UILabel::setTextAlignment(NSTextAlignment alignment) { assign(_textAlignment, alignment); }

// A negative count becomes 0, which means no line limit.
void UILabel::setNumberOfLines(int lines) { assign(_numberOfLines, std::max(lines, 0)); }

void UILabel::setLineBreakMode(NSLineBreakMode mode) { assign(_lineBreakMode, mode); }

void UILabel::setShadowColor(std::optional<UIColor> color) { assign(_shadowColor, color); }

void UILabel::setShadowOffset(CGSize offset) { assign(_shadowOffset, offset); }

void UILabel::setHighlightedTextColor(std::optional<UIColor> color) { assign(_highlightedTextColor, color); }

void UILabel::setHighlighted(bool highlighted)
{
    // This does not go through assign: the highlight only picks the colour at draw time, so the
    // cached layout stays valid.
    if (_highlighted == highlighted)
        return;
    _highlighted = highlighted;
    setNeedsDisplay();
}

void UILabel::setAdjustsFontSizeToFitWidth(bool adjusts) { assign(_adjustsFontSizeToFitWidth, adjusts); }

void UILabel::setMinimumScaleFactor(CGFloat factor) { assign(_minimumScaleFactor, std::clamp(factor, 0.0, 1.0)); }

void UILabel::setAdjustsLetterSpacingToFitWidth(bool adjusts)
{
    assign(_adjustsLetterSpacingToFitWidth, adjusts);
}

TextStyle UILabel::styleFor(
    const TextFit& fit, std::optional<CGFloat> width, int lines, std::optional<CGFloat> height) const
{
    TextStyle style = textStyleForFont(*fit.font, width, _lineBreakMode, _textAlignment, lines, height);
    style.letterSpacing = fit.letterSpacing;
    return style;
}

UILabel::TextFit UILabel::textFitForWidth(CGFloat width) const
{
    TextFit fit { _font, 0 };
    // Multi-line labels, empty text and a zero width all keep the label's own font with no
    // tightening.
    if (!_font || !_text || _text->empty() || !_adjustsFontSizeToFitWidth || _numberOfLines != 1 || width <= 0)
        return fit;
    auto lineWidth = [&](const TextFit& f) {
        return TextLayout(*_text, styleFor(f, std::nullopt, 1, std::nullopt)).size().width;
    };
    CGFloat natural = lineWidth(fit);
    if (natural <= width)
        return fit;

    if (_adjustsLetterSpacingToFitWidth) {
        size_t gaps = letterGaps(*_text);
        if (gaps > 0) {
            // For example, natural width 120, width 100 and 10 gaps at 17 points need 2 per gap.
            // The cap is 1.7, so the spacing becomes -1.7.
            CGFloat needed = (natural - width) / CGFloat(gaps);
            fit.letterSpacing = -std::min(needed, _font->pointSize() * kMaxLetterTightening);
            natural = lineWidth(fit);
            if (natural <= width)
                return fit;
        }
    }

    // A factor of 0 makes the minimum equal to the font size, so the check below returns without
    // shrinking, keeping any tightening already done.
    CGFloat minimum = _minimumScaleFactor > 0 ? _font->pointSize() * _minimumScaleFactor : _font->pointSize();
    minimum = std::max(minimum, 1.0);
    CGFloat size = _font->pointSize();
    if (size <= minimum)
        return fit;
    // Text width grows almost linearly with the font size: start from the
    // proportional guess, then step down until the line fits.
    size = std::max(minimum, std::floor(size * width / natural * 2) / 2);
    for (;;) {
        auto font = _font->fontWithSize(size);
        // If a font of that size cannot be made, the unshrunk fit is returned.
        if (!font)
            break;
        // The tightened spacing shrinks in proportion to the font.
        TextFit candidate { font, fit.letterSpacing * size / _font->pointSize() };
        // At the minimum size the candidate is returned even if it still overflows.
        if (lineWidth(candidate) <= width || size <= minimum)
            return candidate;
        size = std::max(minimum, size - 0.5);
    }
    return fit;
}

const TextLayout& UILabel::layoutForSize(CGSize size) const
{
    if (!_layout || !(_layoutSize == size)) {
        TextFit fit = textFitForWidth(size.width);
        _layout = std::make_unique<TextLayout>(
            _text.value_or(""), styleFor(fit, size.width, _numberOfLines, size.height));
        _layoutSize = size;
    }
    return *_layout;
}

CGRect UILabel::textRectForBounds(CGRect bounds, int numberOfLines) const
{
    bounds = CGRectStandardize(bounds);
    if (!_font || !_text || _text->empty())
        return { bounds.origin, { 0, 0 } };
    std::optional<TextLayout> own;
    // A line count other than the label's own gets a throwaway layout, so the cache stays keyed to
    // the label's settings.
    if (numberOfLines != _numberOfLines)
        own.emplace(*_text,
            styleFor(textFitForWidth(bounds.size.width), bounds.size.width, numberOfLines, bounds.size.height));
    const TextLayout& layout = own ? *own : layoutForSize(bounds.size);
    CGSize size = roundedUpSize(layout.size());
    // The rounded-up size is clamped so the rectangle never leaves the bounds.
    size.width = std::min(size.width, bounds.size.width);
    size.height = std::min(size.height, bounds.size.height);
    return { bounds.origin, size };
}

CGRect UILabel::textRectIn(CGRect bounds) const
{
    CGRect rect = textRectForBounds(bounds, _numberOfLines);
    rect.origin.y = bounds.origin.y + (bounds.size.height - rect.size.height) / 2;
    return rect;
}

CGRect UILabel::drawnTextRect() const { return textRectIn(bounds()); }

CGSize UILabel::sizeThatFits(CGSize size) const
{
    if (!_font || !_text || _text->empty())
        return CGSizeZero;
    std::optional<CGFloat> width;
    // A one-line label is measured unwrapped, and without any shrinking, so the whole text's width
    // comes back.
    if (_numberOfLines != 1 && size.width > 0)
        width = size.width;
    TextLayout layout(*_text, styleFor({ _font, 0 }, width, _numberOfLines, std::nullopt));
    return roundedUpSize(layout.size());
}

void UILabel::drawContent(RenderContext& context, CGRect bounds)
{
    if (!_font || !_text || _text->empty())
        return;
    const TextLayout& layout = layoutForSize(bounds.size);
    // The layout's own height, not the rounded one, so the text sits on the
    // same baseline whatever scale it is drawn at.
    CGFloat y = bounds.origin.y + (bounds.size.height - layout.size().height) / 2;
    // The highlighted colour applies only when one is set; otherwise the normal text colour is
    // used.
    UIColor color = _highlighted && _highlightedTextColor ? *_highlightedTextColor : _textColor;
    std::optional<TextShadow> shadow;
    // A clear shadow colour draws no shadow, the same as an unset one.
    if (_shadowColor && !_shadowColor->isClear())
        shadow = TextShadow { *_shadowColor, _shadowOffset };
    context.drawText(layout, { bounds.origin.x, y }, color, shadow);
}
