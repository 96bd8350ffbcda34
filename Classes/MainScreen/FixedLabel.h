#pragma once

#include "Platform/UIKit/UILabel.h"

#include <string>

// The label of a task's text. It draws its text from the top of its bounds,
// wrapped at any character, in its font and text colour and nothing else of
// the label's settings but its number of lines (0, all, unless told); a few
// fonts whose glyphs sit high in their line box are drawn one point lower so
// every task font looks centred in its row.
class FixedLabel : public UILabel {
public:
    explicit FixedLabel(CGRect frame = CGRectZero) : UILabel(frame) { setNumberOfLines(0); }

    void drawContent(RenderContext& context, CGRect bounds) override { }
    bool overridesDrawRect() const override { return true; }
    void drawRect(CGRect rect) override;

private:
    friend class FixedLabelTestAccess;
    // How far the text of a font is moved down: 1 for the high-sitting
    // fonts, else 0.
    static double textOffsetForFontName(const std::string& fontName);
};
