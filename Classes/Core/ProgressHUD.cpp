/*
 * Builds and lays out a centred progress panel. HUDWithFrame makes the view with a spinner and two
 * labels, show and hide fade its alpha, and each setter marks layout and drawing as needing an
 * update. layoutSubviews sizes the panel from whichever of the spinner and texts are present,
 * centres it, stacks them in its middle and keeps the rectangle in _panel for drawContent to fill.
 * HUDForView and hideHUDForView find a HUD among a view's subviews by its type.
 */
#include "Classes/Core/ProgressHUD.h"

#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMargin = 20;
constexpr double kPadding = 4;
constexpr double kCornerRadius = 10;
// The smallest panel side, applied only while the spinner shows; a text-only panel shrinks to its
// content.
constexpr double kMinimumSide = 100;
constexpr double kSideInset = 2 * 20; // kept between the panel and the HUD's edges

std::shared_ptr<UILabel> makeLabel(std::shared_ptr<UIFont> font)
{
    auto label = std::make_shared<UILabel>();
    label->setFont(std::move(font));
    label->setTextColor(UIColor::whiteColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setOpaque(false);
    return label;
}

// A label whose text is unset or empty takes no room in the layout.
bool hasText(const UILabel& label) { return label.text() && !label.text()->empty(); }

} // namespace

std::shared_ptr<ProgressHUD> ProgressHUD::HUDWithFrame(CGRect frame)
{
    // Subviews are added once the HUD is owned, so they know their superview.
    auto hud = std::make_shared<ProgressHUD>(Token {}, frame);
    hud->addSubview(hud->_indicator);
    hud->addSubview(hud->_label);
    hud->addSubview(hud->_detailsLabel);
    hud->_indicator->startAnimating();
    return hud;
}

ProgressHUD::ProgressHUD(Token, CGRect frame)
    : UIView(frame)
    , _indicator(std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge))
    , _label(makeLabel(UIFont::boldSystemFontOfSize(16)))
    , _detailsLabel(makeLabel(UIFont::boldSystemFontOfSize(12)))
{
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The HUD starts invisible, so adding it to a view shows nothing until show() raises the alpha
    // to 1.
    setAlpha(0);
    _detailsLabel->setNumberOfLines(0);
    _detailsLabel->setLineBreakMode(NSLineBreakByWordWrapping);
}

std::shared_ptr<ProgressHUD> ProgressHUD::HUDForView(const UIView& view)
{
    const auto& subviews = view.subviews();
    // Walks the subviews from last to first, so with several HUDs the last added, topmost one is
    // returned.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(*it))
            return hud;
    return nullptr;
}

bool ProgressHUD::hideHUDForView(const UIView& view, bool animated)
{
    auto hud = HUDForView(view);
    if (!hud)
        return false;
    hud->hide(animated);
    return true;
}

void ProgressHUD::show(bool animated)
{
    setNeedsLayout();
    if (!animated) {
        UIView::performWithoutAnimation([this] { setAlpha(1); });
        return;
    }
    auto keep = self<ProgressHUD>();
    UIView::animateWithDuration(kFadeDuration, 0, UIViewAnimationOptionBeginFromCurrentState,
        [keep] { keep->setAlpha(1); }, nullptr);
}

void ProgressHUD::hide(bool animated)
{
    auto keep = self<ProgressHUD>();
    auto done = [keep] {
        keep->_indicator->stopAnimating();
        keep->removeFromSuperview();
    };
    if (!animated) {
        done();
        return;
    }
    // BeginFromCurrentState lets the fade-out start from wherever a running fade-in has got to.
    UIView::animateWithDuration(kFadeDuration, 0, UIViewAnimationOptionBeginFromCurrentState,
        [keep] { keep->setAlpha(0); },
        [done](bool finished) {
            // A show() that came in meanwhile keeps the HUD up.
            if (finished)
                done();
        });
}

void ProgressHUD::setMode(ProgressHUDMode mode)
{
    _mode = mode;
    // The spinner shows only in Indeterminate mode; in Text mode layoutSubviews also gives it zero
    // size.
    _indicator->setHidden(mode != ProgressHUDMode::Indeterminate);
    setNeedsLayout();
    setNeedsDisplay();
}

std::optional<std::string> ProgressHUD::labelText() const { return _label->text(); }

void ProgressHUD::setLabelText(std::optional<std::string> text)
{
    _label->setText(std::move(text));
    setNeedsLayout();
    setNeedsDisplay();
}

std::optional<std::string> ProgressHUD::detailsLabelText() const { return _detailsLabel->text(); }

void ProgressHUD::setDetailsLabelText(std::optional<std::string> text)
{
    _detailsLabel->setText(std::move(text));
    setNeedsLayout();
    setNeedsDisplay();
}

void ProgressHUD::layoutSubviews()
{
    UIView::layoutSubviews();
    CGRect b = bounds();
    // The width the texts may take: the HUD width less the side inset and both margins, never
    // negative; e.g. a 320-wide HUD gives 320 − 40 − 40 = 240.
    const double maxWidth = std::max(0.0, b.size.width - kSideInset - 2 * kMargin);

    const bool spinner = _mode == ProgressHUDMode::Indeterminate;
    CGSize indicatorSize = spinner ? _indicator->bounds().size : CGSizeMake(0, 0);
    // The main label keeps one line at its natural size, cut to maxWidth; the details label wraps
    // within maxWidth and at most half the HUD's height.
    CGSize labelSize = hasText(*_label) ? _label->sizeThatFits(CGSizeMake(0, 0)) : CGSizeMake(0, 0);
    labelSize.width = std::min(labelSize.width, maxWidth);
    CGSize detailsSize = hasText(*_detailsLabel)
        ? sizeWithFont(*_detailsLabel->text(), _detailsLabel->font(), CGSizeMake(maxWidth, b.size.height / 2),
            NSLineBreakByWordWrapping)
        : CGSizeMake(0, 0);

    double contentWidth = std::max({ indicatorSize.width, labelSize.width, detailsSize.width });
    double contentHeight = indicatorSize.height;
    // Heights are stacked with kPadding only between items that are present; e.g. a 40-high
    // spinner and a 20-high label give 40 + 4 + 20 = 64.
    for (double h : { labelSize.height, detailsSize.height })
        if (h > 0)
            contentHeight += (contentHeight > 0 ? kPadding : 0) + h;

    // Text mode lets the panel hug its content; with the spinner it is at least 100 on each side,
    // e.g. content 64 high gives max(64 + 40, 100) = 104.
    double width = std::max(contentWidth + 2 * kMargin, spinner ? kMinimumSide : 0.0);
    double height = std::max(contentHeight + 2 * kMargin, spinner ? kMinimumSide : 0.0);
    _panel = CGRectMake(std::round((b.size.width - width) / 2), std::round((b.size.height - height) / 2), width,
        height);

    // y starts at the top of the content stack centred in the panel; each placed view moves it
    // down by its height plus kPadding, and a zero-height view leaves it where it is.
    double y = std::round(CGRectGetMidY(_panel) - contentHeight / 2);
    auto place = [&](UIView& view, CGSize size) {
        view.setFrame(CGRectMake(std::round(CGRectGetMidX(_panel) - size.width / 2), y, size.width, size.height));
        if (size.height > 0)
            y += size.height + kPadding;
    };
    place(*_indicator, indicatorSize);
    place(*_label, labelSize);
    place(*_detailsLabel, detailsSize);
    // The panel may have moved or changed size, so drawContent has to repaint it.
    setNeedsDisplay();
}

void ProgressHUD::drawContent(RenderContext& context, CGRect)
{
    // Opaque: over the overlay's dimming a see-through panel lets the text
    // beneath show through the message.
    context.fillRoundedRect(_panel, kCornerRadius, UIColor::colorWithWhite(0.12, 1));
}
