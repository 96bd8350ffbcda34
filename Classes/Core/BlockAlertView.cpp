/*
 * Builds, lays out and animates the centred alert, and holds the parts shared with the sheet in
 * BlockOverlayContent. initWithTitle lays out the title and message at once through setupDisplay,
 * and the add methods queue entries. show() then places the buttons below the labels, pairing
 * short titles side by side, pads the panel to the background image's height and zooms it in. A
 * status-bar rotation reruns setupDisplay, which rebuilds the labels and, while shown, the buttons
 * too. Buttons carry tag index+1, the link buttonClicked, performEscape and the padding step use
 * to find them.
 */
#include "Classes/Core/BlockAlertView.h"

#include "Classes/Core/BlockBackground.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <algorithm>
#include <cmath>

namespace {

struct AlertResources {
    std::shared_ptr<UIImage> background;
    std::shared_ptr<UIImage> backgroundLandscape;
    std::shared_ptr<UIFont> titleFont;
    std::shared_ptr<UIFont> messageFont;
    std::shared_ptr<UIFont> buttonFont;
};

const AlertResources& resources()
{
    // Built once on the first call and shared by every alert; both backgrounds stretch below a
    // 38-point top cap, and a missing image leaves its pointer null.
    static const AlertResources shared = [] {
        AlertResources r;
        if (auto image = UIImage::imageNamed("alert-window.png"))
            r.background = image->stretchableImageWithLeftCapWidth(0, 38);
        if (auto image = UIImage::imageNamed("alert-window-landscape.png"))
            r.backgroundLandscape = image->stretchableImageWithLeftCapWidth(0, 38);
        r.titleFont = UIFont::fontWithName(BlockAlertView::kTitleFontName, BlockAlertView::kTitleFontSize);
        r.messageFont = UIFont::fontWithName(BlockAlertView::kMessageFontName, BlockAlertView::kMessageFontSize);
        r.buttonFont = UIFont::fontWithName(BlockAlertView::kButtonFontName, BlockAlertView::kButtonFontSize);
        return r;
    }();
    return shared;
}

CGSize portraitBackgroundSize()
{
    const auto& image = resources().background;
    // The image's width sets the alert's width and its height the minimum panel height; both are
    // zero when the image is missing.
    return image ? image->size() : CGSizeMake(0, 0);
}

// The measures of the two layouts: portrait (and landscape on a tablet,
// which this phone never is) and landscape.
struct Metrics {
    double sideMargin;
    double gap;
    double topMargin;
    double buttonHeight;
    double loneButtonExtra;
    double secondOfPairExtra;
    double widthInset;
    double halfInset;
};

bool isLandscape()
{
    return UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
}

Metrics metrics()
{
    // Fields in order: side margin, gap, top margin, button height, lone-button extra,
    // second-of-pair extra, width inset, half inset; landscape halves six of the eight.
    if (isLandscape())
        return { 5, 5, 5, 35, 10, 10, 10, 15 };
    return { 10, 10, 25, 44, 20, 20, 20, 30 };
}

double measuredButtonTitleWidth(const std::string& title, double width)
{
    CGFloat actual = 0;
    // The width the title takes in the button font, allowed to shrink to 10 points and clipped to
    // `width`; show() only compares it against half widths.
    return sizeWithFont(title, resources().buttonFont, 10, &actual, width, NSLineBreakByClipping).width;
}

} // namespace

std::shared_ptr<BlockAlertView> BlockAlertView::alertWithTitle(
    std::optional<std::string> title, std::optional<std::string> message)
{
    return initWithTitle(std::move(title), std::move(message));
}

std::shared_ptr<BlockAlertView> BlockAlertView::initWithTitle(
    std::optional<std::string> title, std::optional<std::string> message)
{
    auto alert = std::make_shared<BlockAlertView>(Token {}, std::move(title), std::move(message));
    // Observing takes a weak pointer to the alert, which needs it already inside a shared_ptr, so
    // it happens here and not in the constructor.
    alert->startObservingOrientation();
    alert->setupDisplay();
    alert->_vignetteBackground = false;
    return alert;
}

BlockAlertView::BlockAlertView(Token, std::optional<std::string> title, std::optional<std::string> message)
    : _title(std::move(title))
    , _message(std::move(message))
{
    _view = makeContentView();
    _view->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin
        | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
}

// Observation also ends at dismissal; this covers an alert that is never dismissed.
BlockAlertView::~BlockAlertView() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void BlockAlertView::startObservingOrientation()
{
    std::weak_ptr<BlockAlertView> weak = weakSelf<BlockAlertView>();
    NSNotificationCenter::defaultCenter().addObserver(this, UIApplicationDidChangeStatusBarOrientationNotification,
        nullptr, [weak](const NSNotification&) {
            if (auto alert = weak.lock())
                alert->setupDisplay();
        });
}

void BlockAlertView::addButtonWithTitle(const std::string& title, const std::string& color, Block block)
{
    _blocks.push_back({ std::move(block), title, color });
}

void BlockAlertView::addButtonWithTitle(const std::string& title, Block block)
{
    addButtonWithTitle(title, "gray", std::move(block));
}

void BlockAlertView::setCancelButtonWithTitle(const std::string& title, Block block)
{
    addButtonWithTitle(title, "black", std::move(block));
    // Marks the entry just added as the one Escape presses.
    _blocks.back().cancel = true;
}

void BlockAlertView::setDestructiveButtonWithTitle(const std::string& title, Block block)
{
    addButtonWithTitle(title, "red", std::move(block));
}

void BlockAlertView::setGreenButtonWithTitle(const std::string& title, Block block)
{
    addButtonWithTitle(title, "green", std::move(block));
}

void BlockAlertView::setYellowButtonWithTitle(const std::string& title, Block block)
{
    addButtonWithTitle(title, "yellow", std::move(block));
}

void BlockAlertView::setupDisplay()
{
    auto keep = self<BlockAlertView>();
    // Iterates a copy of the subview list, since each removal changes the view's own list; labels,
    // buttons and background are all rebuilt.
    auto held = _view->subviews();
    for (auto& subview : held)
        subview->removeFromSuperview();

    auto overlay = BlockBackground::sharedInstance();
    CGRect overlayBounds = overlay->bounds();
    double width = portraitBackgroundSize().width;
    // The portrait image's width, centred: on a 320-wide overlay a 284-wide image gives x = 18; in
    // landscape the panel grows by 150 and moves 75 left so it stays centred.
    CGRect frame = CGRectMake(std::floor((overlayBounds.size.width - width) / 2), overlayBounds.origin.y, width,
        overlayBounds.size.height);
    if (isLandscape()) {
        frame.size.width += 150;
        frame.origin.x -= 75;
    }
    _view->setFrame(frame);

    _height = metrics().topMargin;
    addComponents(frame);

    // An alert already on screen lays its buttons out again for the new orientation.
    if (_shown)
        show();
}

void BlockAlertView::addComponents(CGRect frame)
{
    const Metrics m = metrics();
    // Labels start at sideMargin and widthInset is twice sideMargin in both layouts, so they sit
    // centred.
    const double labelWidth = frame.size.width - m.widthInset;
    auto addLabel = [&](const std::string& text, const std::shared_ptr<UIFont>& font) {
        CGSize size = sizeWithFont(text, font, CGSizeMake(labelWidth, 1000), NSLineBreakByWordWrapping);
        auto label = std::make_shared<UILabel>(CGRectMake(m.sideMargin, _height, labelWidth, size.height));
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setLineBreakMode(NSLineBreakByWordWrapping);
        label->setTextColor(UIColor::colorWithWhite(48.0 / 255, 1));
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setShadowColor(UIColor::clearColor());
        label->setShadowOffset(CGSizeMake(0, -1));
        label->setText(text);
        _view->addSubview(label);
        _height += size.height + m.gap;
    };
    if (_title)
        addLabel(*_title, resources().titleFont);
    if (_message)
        addLabel(*_message, resources().messageFont);
}

std::shared_ptr<UIButton> BlockOverlayContent::buttonWithTitle(
    const std::string& title, ButtonKind kind, const std::string& color, const std::shared_ptr<UIFont>& font)
{
    // Shared by alerts and sheets; the kind picks the image family, letter-spacing fitting,
    // stretch caps and title shadow.
    const bool alert = kind == ButtonKind::Alert;
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    auto label = button->titleLabel();
    label->setFont(font);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.1);
    label->setAdjustsLetterSpacingToFitWidth(alert);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setShadowOffset(CGSizeMake(0, -1));
    button->setBackgroundColor(UIColor::clearColor());

    // The alert's images stretch about their middle column (rounded up);
    // the sheet's normal image about its middle (rounded down), while its
    // highlighted image stretches as a whole.
    const std::string base = std::string(alert ? "alert-" : "action-") + color + "-button";
    // With a 25-point image the alert's cap is 13 and the sheet's 12; a missing image leaves that
    // state with no background.
    if (auto image = UIImage::imageNamed(base + ".png")) {
        int width = int(image->size().width);
        button->setBackgroundImage(
            image->stretchableImageWithLeftCapWidth(alert ? (width + 1) / 2 : width / 2, 0), UIControlStateNormal);
    }
    if (auto image = UIImage::imageNamed(base + "-highlighted.png")) {
        if (alert)
            image = image->stretchableImageWithLeftCapWidth((int(image->size().width) + 1) / 2, 0);
        button->setBackgroundImage(image, UIControlStateHighlighted);
    }
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setTitleShadowColor(alert ? UIColor::clearColor() : UIColor::blackColor(), UIControlStateNormal);
    button->setAccessibilityLabel(title);
    return button;
}

void BlockAlertView::show()
{
    auto keep = self<BlockAlertView>();
    _shown = true;
    const Metrics m = metrics();
    const double viewWidth = _view->frame().size.width;
    const double fullWidth = viewWidth - m.widthInset;
    // On a 284-wide portrait alert, fullWidth is 264 and halfWidth is 127.
    const double halfWidth = std::floor((viewWidth - m.halfInset) / 2);

    bool isSecondButton = false;
    for (size_t i = 0; i < _blocks.size(); ++i) {
        const Entry& entry = _blocks[i];
        double x = m.sideMargin;
        double width = fullWidth;
        // The second of a pair sits right of the first, at 127 + 20 = 147 in portrait, leaving 10
        // points between them and 10 at the right edge.
        if (isSecondButton) {
            x = halfWidth + m.secondOfPairExtra;
            width = halfWidth;
            isSecondButton = false;
        } else if (i + 1 < _blocks.size()) {
            // Two neighbours share a row only when both titles measure under halfWidth less the
            // side margin (117 in portrait); pairing goes in order, so of three short titles the
            // first two share a row and the third is checked against a fourth.
            if (measuredButtonTitleWidth(entry.title, fullWidth) < halfWidth - m.sideMargin
                && measuredButtonTitleWidth(_blocks[i + 1].title, fullWidth) < halfWidth - m.sideMargin) {
                isSecondButton = true;
                width = halfWidth;
            }
        } else if (_blocks.size() == 1) {
            // A lone button is as wide as its title (at least 80) plus loneButtonExtra, centred: a
            // 50-point title in portrait gives 100 wide at x = 92. It stays full width if that
            // would not fit.
            double lone = std::max(measuredButtonTitleWidth(entry.title, fullWidth), 80.0) + m.loneButtonExtra;
            if (lone < fullWidth) {
                width = lone;
                x = std::floor((viewWidth - width) / 2);
            }
        }

        auto button = buttonWithTitle(entry.title, ButtonKind::Alert, entry.color, resources().buttonFont);
        button->setFrame(CGRectMake(x, _height, width, m.buttonHeight));
        button->setTag(long(i) + 1);
        button->addTarget(std::static_pointer_cast<BlockOverlayContent>(keep), &BlockOverlayContent::buttonClicked,
            UIControlEventTouchUpInside);
        _view->addSubview(button);

        // The first of a pair leaves _height unchanged, so the second lands on the same row.
        if (!isSecondButton)
            _height += m.buttonHeight + m.gap;
    }

    const double minimumHeight = portraitBackgroundSize().height;
    // Pads the alert to the background image's height by moving only the buttons down, found by
    // their tags; the labels stay at the top.
    if (_height < minimumHeight) {
        double offset = minimumHeight - _height;
        for (long tag = 1; tag <= long(_blocks.size()); ++tag) {
            if (auto button = _view->viewWithTag(tag)) {
                CGRect f = button->frame();
                f.origin.y += offset;
                button->setFrame(f);
            }
        }
        _height = minimumHeight;
    }

    CGRect frame = _view->frame();
    // Placed above the top edge at its final height; the centre set below then puts it mid-screen.
    _view->setFrame(CGRectMake(frame.origin.x, -_height, frame.size.width, _height));
    auto background = std::make_shared<UIImageView>(
        isLandscape() ? resources().backgroundLandscape : resources().background);
    background->setFrame(_view->bounds());
    background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    background->setContentMode(UIViewContentMode::ScaleToFill);
    _view->insertSubviewAtIndex(background, 0);

    auto overlay = BlockBackground::sharedInstance();
    // A background image set on this alert goes to the overlay once; a later show() does not set
    // it again.
    if (_backgroundImage) {
        overlay->setBackgroundImage(std::move(_backgroundImage));
        _backgroundImage.reset();
    }
    overlay->setVignetteBackground(_vignetteBackground);
    overlay->addToMainWindow(_view);

    _view->setCenter(CGPointMake(_view->center().x, std::floor(overlay->bounds().size.height / 2)));
    _view->setTransform(CGAffineTransformMakeScale(0.7, 0.7));
    _view->setAlpha(0);
    // Cleared before each show; if it is set by the time the zoom-in ends, the settle step and the
    // finished notification are skipped.
    _cancelBounce = false;

    auto view = _view;
    // Zooms from 0.7 to 1.05 while fading in, then settles at full size and posts
    // kAlertViewFinishedAnimationsNotification with the alert as its object.
    UIView::animateWithDuration(0.2, 0, UIViewAnimationOptionCurveEaseOut,
        [overlay, view] {
            overlay->setAlpha(1);
            view->setTransform(CGAffineTransformMakeScale(1.05, 1.05));
            view->setAlpha(1);
        },
        [keep, view](bool) {
            if (keep->_cancelBounce)
                return;
            UIView::animateWithDuration(
                0.05, 0, UIViewAnimationOptionCurveEaseInOut,
                [view] { view->setTransform(CGAffineTransformIdentity); },
                [keep](bool) {
                    NSNotificationCenter::defaultCenter().postNotificationName(
                        kAlertViewFinishedAnimationsNotification, keep);
                });
        });

    retainWhileShown();
}

void BlockAlertView::dismissWithClickedButtonIndex(long buttonIndex, bool animated)
{
    auto keep = self<BlockAlertView>();
    // Cleared and unsubscribed first, so a rotation during the dismissal cannot rebuild and show
    // the alert again.
    _shown = false;
    NSNotificationCenter::defaultCenter().removeObserver(this);

    runBlockAtIndex(buttonIndex);

    if (!animated || !_view) {
        removeFromOverlay();
        return;
    }
    auto view = _view;
    // Swells to 1.05, then shrinks to 0.7 while the overlay fades if nothing else is on it; keep
    // holds the alert until removeFromOverlay.
    UIView::animateWithDuration(
        0.1, 0, UIViewAnimationOptionCurveEaseInOut,
        [view] { view->setTransform(CGAffineTransformMakeScale(1.05, 1.05)); },
        [keep, view](bool) {
            UIView::animateWithDuration(
                0.25, 0, UIViewAnimationOptionCurveEaseIn,
                [view] {
                    view->setTransform(CGAffineTransformMakeScale(0.7, 0.7));
                    BlockBackground::sharedInstance()->reduceAlphaIfEmpty();
                },
                [keep](bool) { keep->removeFromOverlay(); });
        });
}

void BlockOverlayContent::runBlockAtIndex(long buttonIndex)
{
    // An untagged sender, tag 0, gives index -1 and ends here.
    if (buttonIndex < 0 || buttonIndex >= long(_blocks.size()))
        return;
    // A copy: the block may show another alert while it runs.
    Block block = _blocks[size_t(buttonIndex)].block;
    if (block)
        block();
}

void BlockOverlayContent::removeFromOverlay()
{
    if (_view)
        BlockBackground::sharedInstance()->removeView(_view);
    _view.reset();
    // This can drop the last owner, so callers hold their own shared pointer while it runs.
    _retainedWhileShown.reset();
}

namespace {

// Answers Escape for the alert or sheet it shows, once that is shown (and so
// owned).
class OverlayContentView final : public UIView {
public:
    bool accessibilityPerformEscape() override
    {
        auto content = owner.lock();
        return content && content->performEscape();
    }
    // Weak, because the content already owns this view; a strong link would form a cycle.
    std::weak_ptr<BlockOverlayContent> owner;
};

} // namespace

std::shared_ptr<UIView> BlockOverlayContent::makeContentView() { return std::make_shared<OverlayContentView>(); }

void BlockOverlayContent::retainWhileShown()
{
    _retainedWhileShown = self<BlockOverlayContent>();
    // Only views made by makeContentView carry an owner; Escape on any other view finds none.
    if (auto* view = dynamic_cast<OverlayContentView*>(_view.get()))
        view->owner = _retainedWhileShown;
}

// The first cancel entry wins. With none, the single entry without a block is used; two or more
// blockless entries leave Escape unanswered. For example, Yes with a block and No without gives 1.
std::optional<long> BlockOverlayContent::escapeButtonIndex() const
{
    for (size_t i = 0; i < _blocks.size(); ++i)
        if (_blocks[i].cancel)
            return long(i);
    std::optional<long> closing;
    for (size_t i = 0; i < _blocks.size(); ++i) {
        if (_blocks[i].block)
            continue;
        if (closing)
            return std::nullopt;
        closing = long(i);
    }
    return closing;
}

bool BlockOverlayContent::performEscape()
{
    auto keep = self<BlockOverlayContent>();
    auto index = escapeButtonIndex();
    // The button is found by tag index plus 1; Escape fails without one, or when it is disabled or
    // hidden.
    auto button = index && _view ? std::dynamic_pointer_cast<UIControl>(_view->viewWithTag(*index + 1)) : nullptr;
    if (!button || !button->isEnabled() || button->isHidden())
        return false;
    // Goes through the button's own action, so Escape dismisses exactly as a tap would.
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    return true;
}

void BlockOverlayContent::buttonClicked(NSObject* sender)
{
    // The tag minus 1 is the entry's index; a sender that is not a view is ignored.
    if (auto* button = dynamic_cast<UIView*>(sender))
        dismissWithClickedButtonIndex(button->tag() - 1, true);
}
