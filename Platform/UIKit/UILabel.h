#pragma once

#include "Platform/Render/TextLayout.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIView.h"

#include <memory>
#include <optional>
#include <string>

class UIFont;

// A read-only text: one or more lines in one font and colour, drawn
// vertically centred in the label's bounds. Labels ignore touches unless
// told otherwise, so a tap on a label reaches the view beneath it.
class UILabel : public UIView {
public:
    explicit UILabel(CGRect frame = CGRectZero);

    const std::optional<std::string>& text() const { return _text; }
    void setText(std::optional<std::string> text);
    // The system font at 17 points unless set; setting nullptr goes back to it.
    const std::shared_ptr<UIFont>& font() const { return _font; }
    void setFont(std::shared_ptr<UIFont> font);
    UIColor textColor() const { return _textColor; }
    void setTextColor(UIColor color);
    NSTextAlignment textAlignment() const { return _textAlignment; }
    void setTextAlignment(NSTextAlignment alignment);
    // 0: as many lines as the bounds hold.
    int numberOfLines() const { return _numberOfLines; }
    void setNumberOfLines(int lines);
    NSLineBreakMode lineBreakMode() const { return _lineBreakMode; }
    void setLineBreakMode(NSLineBreakMode mode);

    // No shadow while unset.
    const std::optional<UIColor>& shadowColor() const { return _shadowColor; }
    void setShadowColor(std::optional<UIColor> color);
    CGSize shadowOffset() const { return _shadowOffset; }
    void setShadowOffset(CGSize offset);

    void setHighlightedTextColor(std::optional<UIColor> color);
    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool highlighted);

    // A single line that is too wide shrinks its font, not below
    // font size × minimumScaleFactor (a factor of 0 keeps the font size).
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    CGFloat minimumScaleFactor() const { return _minimumScaleFactor; }
    void setMinimumScaleFactor(CGFloat factor);
    // Before the font shrinks, the letters move closer, by at most a tenth
    // of the font size between two letters.
    void setAdjustsLetterSpacingToFitWidth(bool adjusts);

    // The rectangle the text takes within `bounds` with at most
    // `numberOfLines` lines (0: no limit), at the bounds' origin.
    CGRect textRectForBounds(CGRect bounds, int numberOfLines) const;

    // The whole text on one line when the label has one line; otherwise
    // wrapped to the width asked for (unlimited when 0). No text: zero.
    CGSize sizeThatFits(CGSize size) const override;
    void drawContent(RenderContext& context, CGRect bounds) override;

private:
    friend class UILabelTestAccess;
    // The font and letter spacing the text is drawn with in a given width
    // (shrunk to fit when the label adjusts).
    struct TextFit {
        std::shared_ptr<UIFont> font;
        CGFloat letterSpacing = 0;
    };
    TextFit textFitForWidth(CGFloat width) const;
    // Where the text is drawn in the bounds now: its measured size,
    // vertically centred.
    CGRect drawnTextRect() const;

    template <class T, class V>
    void assign(T& field, V&& value)
    {
        field = std::forward<V>(value);
        textDidChange();
    }
    void textDidChange();
    // The layout drawn in bounds of `size`, kept until the text, a property
    // or the size changes: labels are drawn every frame an animation runs.
    const TextLayout& layoutForSize(CGSize size) const;
    TextStyle styleFor(
        const TextFit& fit, std::optional<CGFloat> width, int lines, std::optional<CGFloat> height) const;
    CGRect textRectIn(CGRect bounds) const;

    std::optional<std::string> _text;
    std::shared_ptr<UIFont> _font;
    UIColor _textColor = UIColor::blackColor();
    NSTextAlignment _textAlignment = NSTextAlignmentLeft;
    int _numberOfLines = 1;
    NSLineBreakMode _lineBreakMode = NSLineBreakByTruncatingTail;
    std::optional<UIColor> _shadowColor;
    CGSize _shadowOffset { 0, -1 };
    std::optional<UIColor> _highlightedTextColor;
    bool _highlighted = false;
    bool _adjustsFontSizeToFitWidth = false;
    CGFloat _minimumScaleFactor = 0;
    bool _adjustsLetterSpacingToFitWidth = false;
    mutable CGSize _layoutSize;
    mutable std::unique_ptr<TextLayout> _layout;
};
