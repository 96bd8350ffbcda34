/*
 * Draws the composer's top bar and lays out its title between two glossy custom buttons. Colours
 * come from one base colour (the tint if set, otherwise one of two fixed colours chosen by bar
 * style), lightened or darkened by mixing toward white or black. The bar, its highlight lines and
 * the Cancel button follow that base, while Send keeps its own blue. Changing style or tint
 * recolours Cancel and redraws the bar; layoutSubviews sizes each button to its title and fits the
 * title between them.
 */
#include "Platform/MessageUI/MFComposeNavigationBar.h"

#include "Platform/Render/RenderContext.h"
#include "Platform/Render/RenderPath.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"

#include <algorithm>

namespace {

constexpr CGFloat kButtonHeight = 30;
constexpr CGFloat kButtonMargin = 5;
constexpr CGFloat kButtonPadding = 10;
constexpr CGFloat kMinimumButtonWidth = 50;

UIColor mixed(UIColor color, UIColor with, double amount)
{
    // A linear mix per channel, with alpha taken from the first colour: a red of 0.5 mixed 0.28
    // toward white becomes 0.5 + 0.5 × 0.28 = 0.64.
    auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
    return { mix(color.red, with.red), mix(color.green, with.green), mix(color.blue, with.blue), color.alpha };
}

UIColor lighter(UIColor color, double amount) { return mixed(color, UIColor::whiteColor(), amount); }
UIColor darker(UIColor color, double amount) { return mixed(color, UIColor::blackColor(), amount); }

UIColor hex(unsigned rgb)
{
    // Takes the low three bytes as red, green and blue: 0x102030 gives 16/255, 32/255 and 48/255,
    // fully opaque.
    return UIColor::colorWithRed(((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, 1);
}

// A bordered bar button: a rounded, glossy body in its colour with a white
// bold title, darker while pressed, faded while disabled.
class MFBarButton : public UIButton {
public:
    MFBarButton(const std::string& title, UIColor color)
        : UIButton(CGRectZero, UIButtonType::Custom)
        , _color(color)
    {
        setTitle(title, UIControlStateNormal);
        setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        setTitleShadowColor(UIColor::colorWithWhite(0, 0.45), UIControlStateNormal);
        titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
        titleLabel()->setShadowOffset({ 0, -1 });
    }

    void setColor(UIColor color)
    {
        _color = color;
        setNeedsDisplay();
    }

    CGFloat fittingWidth()
    {
        CGFloat text = titleLabel()->sizeThatFits({ 0, 0 }).width;
        // A title 24.3 points wide rounds up to 25; adding 20 of padding gives 45, so the 50-point
        // minimum wins.
        return std::max(kMinimumButtonWidth, std::ceil(text) + 2 * kButtonPadding);
    }

    void drawContent(RenderContext& context, CGRect bounds) override
    {
        // The pressed body is the colour mixed 30% toward black, and the gloss and outline below
        // are computed from that body.
        UIColor body = isHighlighted() ? darker(_color, 0.3) : _color;
        CGRect outer = CGRectInset(bounds, 0.5, 0.5);
        // The light edge under the button that sets it into the bar.
        context.fillRoundedRect(CGRectOffset(outer, 0, 1), 5, UIColor::colorWithWhite(1, 0.25));
        // The two stops at 0.5 make a hard edge: a lighter upper half over a flat lower half.
        context.fillLinearGradient(RenderPath::roundedRect(outer, 5), { 0, outer.origin.y },
            { 0, CGRectGetMaxY(outer) },
            { { 0, lighter(body, 0.28) }, { 0.5, lighter(body, 0.08) }, { 0.5, body }, { 1, darker(body, 0.05) } });
        context.strokeRoundedRect(outer, 5, darker(body, 0.45));
        // The base class draws the title last, over the body.
        UIButton::drawContent(context, bounds);
    }

protected:
    void stateDidChange() override
    {
        UIButton::stateDidChange();
        // Redrawn here as well, so the pressed colour appears and disappears with the highlight.
        setAlpha(isEnabled() ? 1 : 0.6);
        setNeedsDisplay();
    }

private:
    UIColor _color;
};

// Only for the two buttons this file creates, which are MFBarButton; any other UIButton would make
// the cast invalid.
MFBarButton& barButton(const std::shared_ptr<UIButton>& button) { return static_cast<MFBarButton&>(*button); }

// The "Send" button keeps the platform's blue of a done button on any bar.
const UIColor kSendColor = hex(0x2F6FDC);

} // namespace

MFComposeNavigationBar::MFComposeNavigationBar(CGRect frame)
    : UIView(frame)
{
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    _titleLabel = std::make_shared<UILabel>();
    _titleLabel->setFont(UIFont::boldSystemFontOfSize(20));
    _titleLabel->setTextColor(UIColor::whiteColor());
    _titleLabel->setShadowColor(UIColor::colorWithWhite(0, 0.5));
    _titleLabel->setShadowOffset({ 0, -1 });
    _titleLabel->setTextAlignment(NSTextAlignmentCenter);
    _titleLabel->setAdjustsFontSizeToFitWidth(true);
    _titleLabel->setMinimumScaleFactor(0.7);
    addSubview(_titleLabel);
    _cancelButton = std::make_shared<MFBarButton>("Cancel", barColor());
    addSubview(_cancelButton);
    _sendButton = std::make_shared<MFBarButton>("Send", kSendColor);
    addSubview(_sendButton);
}

void MFComposeNavigationBar::setBarStyle(UIBarStyle style)
{
    _barStyle = style;
    // Only Cancel follows the bar colour; Send keeps kSendColor.
    barButton(_cancelButton).setColor(barColor());
    setNeedsDisplay();
}

void MFComposeNavigationBar::setTintColor(std::optional<UIColor> color)
{
    _tintColor = color;
    barButton(_cancelButton).setColor(barColor());
    setNeedsDisplay();
}

void MFComposeNavigationBar::setTitle(const std::string& title)
{
    _titleLabel->setText(title);
    setNeedsLayout();
}

UIColor MFComposeNavigationBar::barColor() const
{
    if (_tintColor)
        return *_tintColor;
    // A set tint wins over the style.
    return _barStyle == UIBarStyleDefault ? hex(0x6F86A6) : hex(0x1C1C1C);
}

void MFComposeNavigationBar::layoutSubviews()
{
    CGRect bounds = this->bounds();
    // On a 44-point bar the 30-point buttons sit at y = 7.
    CGFloat y = std::round((bounds.size.height - kButtonHeight) / 2);
    CGFloat cancelWidth = barButton(_cancelButton).fittingWidth();
    CGFloat sendWidth = barButton(_sendButton).fittingWidth();
    _cancelButton->setFrame(CGRectMake(kButtonMargin, y, cancelWidth, kButtonHeight));
    _sendButton->setFrame(
        CGRectMake(bounds.size.width - kButtonMargin - sendWidth, y, sendWidth, kButtonHeight));
    // The title stays centred on the bar, as wide as the buttons leave it.
    CGFloat side = std::max(cancelWidth, sendWidth) + 2 * kButtonMargin + 4;
    // With Cancel 55 wide and Send 50, side is 55 + 10 + 4 = 69, so on a 320-point bar the title
    // spans 69…251. Using the wider button on both sides keeps the title centred, and its width
    // never drops below zero.
    _titleLabel->setFrame(CGRectMake(side, 0, std::max<CGFloat>(0, bounds.size.width - 2 * side), bounds.size.height));
}

void MFComposeNavigationBar::drawContent(RenderContext& context, CGRect bounds)
{
    UIColor base = barColor();
    // The same two-band gloss as the buttons, with stronger lightening, running from the top of
    // the bar to the bottom.
    context.fillLinearGradient(RenderPath::rect(bounds), { 0, 0 }, { 0, bounds.size.height },
        { { 0, lighter(base, 0.42) }, { 0.5, lighter(base, 0.12) }, { 0.5, base }, { 1, darker(base, 0.08) } });
    // A highlight along the top and a dark rule along the bottom.
    context.fillRect(CGRectMake(0, 0, bounds.size.width, 1), lighter(base, 0.55));
    context.fillRect(CGRectMake(0, bounds.size.height - 1, bounds.size.width, 1), darker(base, 0.5));
}
