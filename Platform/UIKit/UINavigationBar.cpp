/*
 * UINavigationItem setters call a change handler, and showItem points that handler at the bar
 * through a weak pointer, so editing the top item rebuilds the bar. rebuildItemViews swaps in
 * fresh left, right and title views, and layoutSubviews positions them around the centre.
 * drawContent fills a colour only while no default-metrics image is set; otherwise the background
 * image view shows the image. encodeWithCoder and decodeWithCoder share the same keys, and tint
 * keys exist only when a tint was set.
 */
#include "Platform/UIKit/UINavigationBar.h"

#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <algorithm>
#include <cmath>

// ---- UINavigationItem ------------------------------------------------------------

void UINavigationItem::changed()
{
    // The handler is empty while no bar shows the item, so the setters work without a bar.
    if (_changed)
        _changed();
}

void UINavigationItem::setTitle(std::optional<std::string> title)
{
    _title = std::move(title);
    changed();
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item)
{
    _leftBarButtonItem = std::move(item);
    changed();
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item)
{
    _rightBarButtonItem = std::move(item);
    changed();
}

// ---- UINavigationBar ---------------------------------------------------------------

UINavigationBar::UINavigationBar(CGRect frame)
    : UIView(frame)
{
    // Added first so it stays beneath the item views; hidden until a default-metrics image exists.
    _backgroundView = std::make_shared<UIImageView>(bounds());
    _backgroundView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _backgroundView->setHidden(true);
    addSubview(_backgroundView);

    _titleLabel = std::make_shared<UILabel>(CGRectZero);
    _titleLabel->setBackgroundColor(UIColor::clearColor());
    _titleLabel->setTextColor(UIColor::whiteColor());
    _titleLabel->setFont(UIFont::boldSystemFontOfSize(20));
    _titleLabel->setTextAlignment(NSTextAlignmentCenter);
    addSubview(_titleLabel);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
}

UINavigationBar::~UINavigationBar()
{
    // Clears the item's handler so the item keeps no closure pointing at this bar.
    if (_topItem)
        _topItem->setChangeHandler(nullptr);
}

void UINavigationBar::setTintColor(std::optional<UIColor> color)
{
    _tintColor = color;
    setNeedsDisplay();
}

void UINavigationBar::setBarStyle(UIBarStyle style)
{
    _barStyle = style;
    setNeedsDisplay();
}

void UINavigationBar::setBackgroundImage(std::shared_ptr<UIImage> image, UIBarMetrics metrics)
{
    // A null image removes the entry for those metrics. Only the Default entry is ever shown,
    // whichever metrics changed.
    if (image)
        _backgroundImages[long(metrics)] = std::move(image);
    else
        _backgroundImages.erase(long(metrics));
    // A phone held upright uses the default metrics.
    auto shown = backgroundImageForBarMetrics(UIBarMetrics::Default);
    _backgroundView->setImage(shown);
    _backgroundView->setHidden(!shown);
    setNeedsDisplay();
}

std::shared_ptr<UIImage> UINavigationBar::backgroundImageForBarMetrics(UIBarMetrics metrics) const
{
    auto found = _backgroundImages.find(long(metrics));
    return found == _backgroundImages.end() ? nullptr : found->second;
}

void UINavigationBar::showItem(std::shared_ptr<UINavigationItem> item, bool hasBackItem)
{
    // The old item loses its handler only when a different item replaces it; the same item just
    // gets its handler reinstalled below.
    if (_topItem && _topItem != item)
        _topItem->setChangeHandler(nullptr);
    _topItem = std::move(item);
    _hasBackItem = hasBackItem;
    if (_topItem) {
        // A weak capture, because the bar owns _topItem and the item owns the handler; a strong
        // one would keep both alive forever.
        std::weak_ptr<UINavigationBar> weak = weakSelf<UINavigationBar>();
        _topItem->setChangeHandler([weak] {
            if (auto bar = weak.lock())
                bar->rebuildItemViews();
        });
    }
    rebuildItemViews();
}

std::shared_ptr<UIView> UINavigationBar::viewForItem(const std::shared_ptr<UIBarButtonItem>& item)
{
    if (!item)
        return nullptr;
    if (item->customView())
        return item->customView();
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setTitle(item->title(), UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithWhite(1, 0.5), UIControlStateHighlighted);
    button->setImage(item->image(), UIControlStateNormal);
    button->setEnabled(item->isEnabled());
    button->sizeToFit();
    CGRect frame = button->frame();
    // An explicit positive item width wins; otherwise the fitted width gets 12 points of padding,
    // with a floor of 44: fitted 50 gives 62, fitted 20 gives 44.
    frame.size.width = item->width() > 0 ? item->width() : std::max(frame.size.width + 12, 44.0);
    frame.size.height = 30;
    button->setFrame(frame);
    // The button targets the item weakly, and a tap forwards to the item's own sendAction.
    button->addTarget(std::weak_ptr<NSObject>(item),
        [](NSObject& target, UIControl*, UIEvent*) { static_cast<UIBarButtonItem&>(target).sendAction(); },
        UIControlEventTouchUpInside);
    return button;
}

void UINavigationBar::rebuildItemViews()
{
    for (auto* view : { &_leftView, &_rightView, &_titleView }) {
        // A view is removed only while it is still this bar's subview, so a custom view moved
        // elsewhere is left where it is.
        if (*view && (*view)->superview().get() == this)
            (*view)->removeFromSuperview();
        view->reset();
    }
    // Cleared on every rebuild and refilled only when the item has no title view.
    _titleLabel->setText(std::nullopt);
    if (!_topItem) {
        setNeedsLayout();
        return;
    }
    _leftView = viewForItem(_topItem->leftBarButtonItem());
    // The synthesized back button appears only when the item has no left item, a controller lies
    // beneath, and the item does not hide it.
    if (!_leftView && _hasBackItem && !_topItem->hidesBackButton()) {
        auto back = UIButton::buttonWithType(UIButtonType::Custom);
        back->setTitle("Back", UIControlStateNormal);
        back->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        back->setTitleColor(UIColor::colorWithWhite(1, 0.5), UIControlStateHighlighted);
        back->setFrame(CGRect { 0, 0, 60, 30 });
        back->setAccessibilityLabel("Back");
        // The bar is the weak target and _backHandler is read at tap time, so a handler set after
        // the rebuild still runs.
        back->addTarget(weakSelf<NSObject>(),
            [](NSObject& target, UIControl*, UIEvent*) {
                auto& bar = static_cast<UINavigationBar&>(target);
                if (bar._backHandler)
                    bar._backHandler();
            },
            UIControlEventTouchUpInside);
        _leftView = back;
    }
    _rightView = viewForItem(_topItem->rightBarButtonItem());
    _titleView = _topItem->titleView();
    if (!_titleView)
        _titleLabel->setText(_topItem->title());
    // The title view goes in first, so side items sit above it where they overlap.
    for (auto& view : { _titleView, _leftView, _rightView })
        if (view)
            addSubview(view);
    setNeedsLayout();
}

void UINavigationBar::layoutSubviews()
{
    UIView::layoutSubviews();
    CGRect b = bounds();
    auto centreY = [&](const std::shared_ptr<UIView>& view, double x) {
        CGRect f = view->frame();
        f.origin = { x, std::round((b.size.height - f.size.height) / 2) };
        view->setFrame(f);
    };
    // Without side views, the title's space runs from margin to margin.
    double left = kItemMargin, right = b.size.width - kItemMargin;
    if (_leftView) {
        centreY(_leftView, kItemMargin);
        left = _leftView->frame().origin.x + _leftView->frame().size.width;
    }
    if (_rightView) {
        centreY(_rightView, b.size.width - kItemMargin - _rightView->frame().size.width);
        right = _rightView->frame().origin.x;
    }
    // The title stays centred on the bar, as wide as the items leave room.
    double half = std::max(0.0, std::min(b.size.width / 2 - left, right - b.size.width / 2) - kItemMargin);
    if (_titleView)
        centreY(_titleView, std::round((b.size.width - _titleView->frame().size.width) / 2));
    _titleLabel->setFrame(CGRect { b.size.width / 2 - half, 0, 2 * half, b.size.height });
}

void UINavigationBar::drawContent(RenderContext& context, CGRect bounds)
{
    // The background image view shows the image, so there is no fill.
    if (backgroundImageForBarMetrics(UIBarMetrics::Default))
        return;
    // The tint colour takes precedence; any non-default style is near black; otherwise a fixed
    // colour is used. A 1-point line at 30% black then marks the bottom edge.
    UIColor fill = _tintColor ? *_tintColor
        : _barStyle != UIBarStyleDefault ? UIColor::colorWithWhite(0.1, 1)
                                          : UIColor::colorWithRed(0.43, 0.52, 0.63, 1);
    context.fillRect(bounds, fill);
    context.fillRect(CGRect { 0, bounds.size.height - 1, bounds.size.width, 1 }, UIColor::colorWithWhite(0, 0.3));
}

// ---- Archiving ------------------------------------------------------------------------

namespace {

// Keys pair by index with the frame and tint values in both encode and decode.
constexpr const char* kFrameKeys[] = { "UIFrameX", "UIFrameY", "UIFrameWidth", "UIFrameHeight" };
constexpr const char* kTintKeys[] = { "UITintRed", "UITintGreen", "UITintBlue", "UITintAlpha" };

} // namespace

void UINavigationBar::encodeWithCoder(NSKeyedArchiver& coder) const
{
    CGRect rect = frame();
    const double frameValues[] = { rect.origin.x, rect.origin.y, rect.size.width, rect.size.height };
    for (size_t i = 0; i < 4; ++i)
        coder.encodeDoubleForKey(frameValues[i], kFrameKeys[i]);
    coder.encodeInt32ForKey(_barStyle, "UIBarStyle");
    // Tint keys are written only when a tint is set; decode checks the first one to tell.
    if (_tintColor) {
        const double tint[] = { _tintColor->red, _tintColor->green, _tintColor->blue, _tintColor->alpha };
        for (size_t i = 0; i < 4; ++i)
            coder.encodeDoubleForKey(tint[i], kTintKeys[i]);
    }
}

void UINavigationBar::decodeWithCoder(NSKeyedUnarchiver& coder)
{
    double frameValues[4];
    for (size_t i = 0; i < 4; ++i)
        frameValues[i] = coder.decodeDoubleForKey(kFrameKeys[i]);
    // The frame is applied only when the width key exists, so an archive without a frame keeps the
    // constructor's default.
    if (coder.containsValueForKey(kFrameKeys[2]))
        setFrame(CGRect { frameValues[0], frameValues[1], frameValues[2], frameValues[3] });
    std::int32_t style = coder.decodeInt32ForKey("UIBarStyle");
    // Out-of-range styles are ignored and the bar keeps its current style.
    if (style >= UIBarStyleDefault && style <= UIBarStyleBlackTranslucent)
        setBarStyle(UIBarStyle(style));
    if (coder.containsValueForKey(kTintKeys[0])) {
        double tint[4];
        for (size_t i = 0; i < 4; ++i)
            tint[i] = coder.decodeDoubleForKey(kTintKeys[i]);
        setTintColor(UIColor::colorWithRed(tint[0], tint[1], tint[2], tint[3]));
    }
}

std::shared_ptr<UINavigationBar> UINavigationBar::initWithCoder(NSKeyedUnarchiver& coder)
{
    // Builds a default bar, then reads the archived frame, style and tint into it.
    return decodedBar<UINavigationBar>(coder);
}
