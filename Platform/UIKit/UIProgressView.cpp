/*
 * Draws a progress bar: the view paints the track itself, and a Fill subview paints the filled
 * part. The fill's frame is the bounds with its width scaled by the progress. setProgress clamps
 * the value and moves that frame with or without animation, and layoutSubviews refits the frame
 * when the bar is resized. Style, tint and images are read from the owner on every draw.
 */
#include "Platform/UIKit/UIProgressView.h"

#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/UIImage.h"

#include <algorithm>

namespace {

constexpr double kBarHeight = 9;
const UIColor kDefaultProgressTint = UIColor::colorWithRed(0, 122.0 / 255, 1, 1);
const UIColor kDefaultTrackTint = UIColor::colorWithWhite(0.72, 1);

} // namespace

// The filled part of the bar: the progress image or the tint colour.
class UIProgressView::Fill final : public UIView {
public:
    explicit Fill(const UIProgressView& owner)
        : _owner(owner)
    {
        setUserInteractionEnabled(false);
    }
    void drawContent(RenderContext& context, CGRect bounds) override
    {
        // Zero progress gives a zero-width fill, which draws nothing.
        if (bounds.size.width <= 0)
            return;
        if (auto image = _owner.progressImage()) {
            image->drawInRect(context, bounds);
            return;
        }
        UIColor color = _owner.progressTintColor().value_or(kDefaultProgressTint);
        if (_owner.progressViewStyle() == UIProgressViewStyle::Bar)
            context.fillRect(bounds, color);
        else
            context.fillRoundedRect(bounds, std::min(bounds.size.height, bounds.size.width) / 2, color);
    }

private:
    const UIProgressView& _owner; // the owner holds this view
};

// Default size: 150 wide and kBarHeight tall.
UIProgressView::UIProgressView(UIProgressViewStyle style)
    : UIView(CGRectMake(0, 0, 150, kBarHeight))
    , _style(style)
{
    setUp();
}

UIProgressView::UIProgressView(CGRect frame)
    : UIView(frame)
{
    setUp();
}

void UIProgressView::setUp()
{
    setUserInteractionEnabled(false);
    _fill = std::make_shared<Fill>(*this);
    // Progress starts at 0, so the fill starts with zero width.
    _fill->setFrame(fillFrameFor(_progress));
    addSubview(_fill);
}

CGRect UIProgressView::fillFrameFor(float progress) const
{
    CGRect b = bounds();
    // Example: bounds 150 wide and progress 0.4 give a fill 60 wide at full height.
    return CGRectMake(b.origin.x, b.origin.y, b.size.width * progress, b.size.height);
}

CGRect UIProgressView::filledRect() const { return _fill->frame(); }

void UIProgressView::setProgress(float progress, bool animated)
{
    // For example −0.2 becomes 0 and 1.5 becomes 1.
    progress = std::clamp(progress, 0.0f, 1.0f);
    _progress = progress;
    CGRect target = fillFrameFor(progress);
    if (animated) {
        auto fill = _fill;
        // Begins from the fill's current on-screen frame when an earlier animation is still
        // running.
        UIView::animateWithDuration(kAnimationDuration, 0, UIViewAnimationOptionBeginFromCurrentState,
            [fill, target] { fill->setFrame(target); }, nullptr);
    } else {
        // Applied without animation so a call made inside another animation block still jumps.
        UIView::performWithoutAnimation([&] { _fill->setFrame(target); });
    }
}

// Keeps the current width and asks only for the fixed bar height.
CGSize UIProgressView::sizeThatFits(CGSize size) const { return { bounds().size.width, kBarHeight }; }

void UIProgressView::layoutSubviews()
{
    UIView::layoutSubviews();
    // Follows a change of the bar's size; a running fill animation keeps its
    // target.
    CGRect target = fillFrameFor(_progress);
    if (!(_fill->frame() == target))
        _fill->setFrame(target);
}

void UIProgressView::drawContent(RenderContext& context, CGRect bounds)
{
    // A track image replaces both the colour and the style's shape.
    if (_trackImage) {
        _trackImage->drawInRect(context, bounds);
        return;
    }
    UIColor color = _trackTintColor.value_or(kDefaultTrackTint);
    if (_style == UIProgressViewStyle::Bar)
        context.fillRect(bounds, color);
    else
        context.fillRoundedRect(bounds, std::min(bounds.size.height, bounds.size.width) / 2, color);
}
