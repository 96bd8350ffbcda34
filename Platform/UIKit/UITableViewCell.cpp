/*
 * A table row view: lazily made labels and an image sit in a content view, with an accessory at
 * the right, optional background and selection background beneath, and a separator line on top.
 * Subviews can only be attached once a shared_ptr owns the cell, so attachContentView runs from
 * willMoveToSuperview, layoutSubviews and the setters, and inserts whatever is missing in one
 * fixed stacking order. Selection and highlight both feed updateSelectionBackground, which fades
 * the selection background in or out and switches labels and images to their highlighted look.
 * layoutSubviews places the accessory, then the content view, then the labels by style.
 */
#include "Platform/UIKit/UITableViewCell.h"

#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"

namespace {

// Seconds the selection background takes to fade in or out.
constexpr double kSelectionFadeDuration = 0.25;
// Points between the cell edges, the image, the text and the accessory.
constexpr double kMargin = 10;
constexpr double kStandardAccessoryWidth = 20;

// Labels and images inside a row (the check mark too) show their
// highlighted look while the row is highlighted or selected.
void highlightSubtree(UIView* view, bool highlighted)
{
    // Walks the whole subtree depth-first; views other than labels and image views are left as
    // they are but their children are still visited.
    for (auto& sub : view->subviews()) {
        if (auto label = dynamic_cast<UILabel*>(sub.get()))
            label->setHighlighted(highlighted);
        else if (auto image = dynamic_cast<UIImageView*>(sub.get()))
            image->setHighlighted(highlighted);
        highlightSubtree(sub.get(), highlighted);
    }
}

UIColor selectionColour(UITableViewCellSelectionStyle style)
{
    // Gray style gets a light gray; every other style, None included, gets the same RGB colour.
    if (style == UITableViewCellSelectionStyle::Gray)
        return UIColor::colorWithWhite(217.0 / 255, 1);
    return UIColor::colorWithRed(4.0 / 255, 122.0 / 255, 232.0 / 255, 1);
}

} // namespace

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, kDefaultHeight))
    , _style(style)
    , _reuseIdentifier(std::move(reuseIdentifier))
    , _contentView(std::make_shared<UIView>(CGRectMake(0, 0, 320, kDefaultHeight)))
{
    setBackgroundColor(UIColor::whiteColor());
    // The content view is added to the cell only in attachContentView; its mask keeps it the
    // cell's size once there.
    _contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void UITableViewCell::attachContentView()
{
    // A view cannot name itself as the superview of what it adds before a
    // shared_ptr owns it, so the row's own views join it once it is owned:
    // when it goes into a table, lays out, or is changed later.
    if (weak_from_this().expired())
        return;
    // Stacking from the bottom: background at 0, the selected background above it if attached,
    // then the content view, the accessory just above the content, and the separator added last.
    // Each view is inserted only if it is not already a subview, so repeated calls change nothing.
    long index = 0;
    if (_backgroundView) {
        if (_backgroundView->superview().get() != this)
            insertSubviewAtIndex(_backgroundView, 0);
        index = 1;
    }
    if (_selectedBackgroundView && _selectedBackgroundView->superview().get() == this)
        ++index;
    if (_contentView->superview().get() != this) {
        // The content view takes the cell's bounds without animation before it first appears, so
        // it does not animate in from its initial frame.
        UIView::performWithoutAnimation([&] { _contentView->setFrame(bounds()); });
        insertSubviewAtIndex(_contentView, index);
    }
    if (auto accessory = shownAccessory(); accessory && accessory->superview().get() != this)
        insertSubviewAboveSubview(accessory, _contentView.get());
    if (_separatorView && _separatorView->superview().get() != this)
        addSubview(_separatorView);
}

std::shared_ptr<UIView> UITableViewCell::shownAccessory()
{
    // A custom accessory view always wins over the accessory type.
    if (_accessoryView)
        return _accessoryView;
    if (_accessoryType == UITableViewCellAccessoryType::None)
        return nullptr;
    // One label is made once and restyled on each call for the current type: the checkmark type
    // gets one glyph at size 18 in one colour, any other type another glyph at size 24 in gray.
    if (!_standardAccessory) {
        _standardAccessory = std::make_shared<UILabel>();
        _standardAccessory->setHighlightedTextColor(UIColor::whiteColor());
        _standardAccessory->setTextAlignment(NSTextAlignmentCenter);
        _standardAccessory->setBackgroundColor(UIColor::clearColor());
    }
    bool check = _accessoryType == UITableViewCellAccessoryType::Checkmark;
    _standardAccessory->setText(check ? "\u2713" : "\u203A");
    _standardAccessory->setFont(UIFont::boldSystemFontOfSize(check ? 18 : 24));
    _standardAccessory->setTextColor(check ? UIColor::colorWithRed(50.0 / 255, 79.0 / 255, 133.0 / 255, 1)
                                           : UIColor::colorWithWhite(0.5, 1));
    return _standardAccessory;
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type)
{
    // The standard label is taken off first so that attachContentView inserts whatever the new
    // type shows; a custom accessory view, if set, stays.
    if (_standardAccessory && _standardAccessory->superview().get() == this)
        _standardAccessory->removeFromSuperview();
    _accessoryType = type;
    attachContentView();
    setNeedsLayout();
}

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> view)
{
    // Removes whichever accessory was shown, the standard label or the old custom view, before
    // swapping.
    if (auto old = shownAccessory(); old && old->superview().get() == this)
        old->removeFromSuperview();
    _accessoryView = std::move(view);
    attachContentView();
    setNeedsLayout();
}

std::shared_ptr<UILabel> UITableViewCell::textLabel()
{
    if (!_textLabel) {
        _textLabel = std::make_shared<UILabel>();
        _textLabel->setBackgroundColor(UIColor::clearColor());
        _textLabel->setHighlightedTextColor(UIColor::whiteColor());
        // Value2 uses 12 points, Default 20, the other styles 17.
        double size = _style == UITableViewCellStyle::Value2 ? 12 : _style == UITableViewCellStyle::Default ? 20 : 17;
        _textLabel->setFont(UIFont::boldSystemFontOfSize(size));
        if (_style == UITableViewCellStyle::Value2) {
            _textLabel->setTextAlignment(NSTextAlignmentRight);
            _textLabel->setTextColor(UIColor::colorWithRed(82.0 / 255, 102.0 / 255, 145.0 / 255, 1));
        }
        _contentView->addSubview(_textLabel);
        setNeedsLayout();
    }
    return _textLabel;
}

std::shared_ptr<UILabel> UITableViewCell::detailTextLabel()
{
    // Default style has no detail label, so this returns null on every call.
    if (_style == UITableViewCellStyle::Default)
        return nullptr;
    if (!_detailTextLabel) {
        _detailTextLabel = std::make_shared<UILabel>();
        _detailTextLabel->setBackgroundColor(UIColor::clearColor());
        _detailTextLabel->setHighlightedTextColor(UIColor::whiteColor());
        switch (_style) {
        case UITableViewCellStyle::Value1:
            _detailTextLabel->setFont(UIFont::systemFontOfSize(17));
            _detailTextLabel->setTextAlignment(NSTextAlignmentRight);
            _detailTextLabel->setTextColor(UIColor::colorWithRed(56.0 / 255, 84.0 / 255, 135.0 / 255, 1));
            break;
        case UITableViewCellStyle::Value2:
            _detailTextLabel->setFont(UIFont::boldSystemFontOfSize(15));
            break;
        default:
            _detailTextLabel->setFont(UIFont::systemFontOfSize(14));
            _detailTextLabel->setTextColor(UIColor::grayColor());
            break;
        }
        _contentView->addSubview(_detailTextLabel);
        setNeedsLayout();
    }
    return _detailTextLabel;
}

std::shared_ptr<UIImageView> UITableViewCell::imageView()
{
    if (!_imageView) {
        _imageView = std::make_shared<UIImageView>();
        // Index 0 keeps the image beneath any labels already in the content view.
        _contentView->insertSubviewAtIndex(_imageView, 0);
        setNeedsLayout();
    }
    return _imageView;
}

void UITableViewCell::layoutStandardViews()
{
    CGRect b = bounds();
    double right = b.size.width;
    if (auto accessory = shownAccessory()) {
        // A custom accessory keeps its own size; the standard one is kStandardAccessoryWidth wide
        // and full height. Either sits kMargin from the right, centred vertically, and the content
        // view ends half a margin before it: on a 320-point cell with the standard accessory, x is
        // 290 and the content is 285 wide.
        CGSize size = accessory == _accessoryView ? accessory->frame().size : CGSizeMake(kStandardAccessoryWidth, b.size.height);
        double x = b.size.width - kMargin - size.width;
        accessory->setFrame(CGRectMake(x, (b.size.height - size.height) / 2, size.width, size.height));
        right = x - kMargin / 2;
    }
    _contentView->setFrame(CGRectMake(0, 0, std::max(0.0, right), b.size.height));
    double w = _contentView->bounds().size.width, h = b.size.height;
    double x = kMargin;
    // An image shifts the text right by its fitted width plus one margin.
    if (_imageView && _imageView->image()) {
        CGSize size = _imageView->sizeThatFits(CGSizeZero);
        _imageView->setFrame(CGRectMake(kMargin, (h - size.height) / 2, size.width, size.height));
        x += size.width + kMargin;
    }
    // Clamped at zero so a narrow cell gives labels no width rather than a negative one.
    double textWidth = std::max(0.0, w - x - kMargin);
    switch (_style) {
    case UITableViewCellStyle::Default:
        if (_textLabel)
            _textLabel->setFrame(CGRectMake(x, 0, textWidth, h));
        break;
    case UITableViewCellStyle::Subtitle:
        // Subtitle puts the text in the top 55% of the height, 2 points down, and the detail in
        // the 40% below it.
        if (_textLabel)
            _textLabel->setFrame(CGRectMake(x, 2, textWidth, h * 0.55));
        if (_detailTextLabel)
            _detailTextLabel->setFrame(CGRectMake(x, h * 0.55, textWidth, h * 0.4));
        break;
    case UITableViewCellStyle::Value1:
        // Value1 splits the text width 55% to the text label and 45% to the detail.
        if (_textLabel)
            _textLabel->setFrame(CGRectMake(x, 0, textWidth * 0.55, h));
        if (_detailTextLabel)
            _detailTextLabel->setFrame(CGRectMake(x + textWidth * 0.55, 0, textWidth * 0.45, h));
        break;
    case UITableViewCellStyle::Value2:
        // Value2 gives the text label a fixed 67 points and starts the detail 6 points after it,
        // 73 in all, with the rest of the width.
        if (_textLabel)
            _textLabel->setFrame(CGRectMake(x, 0, 67, h));
        if (_detailTextLabel)
            _detailTextLabel->setFrame(CGRectMake(x + 67 + 6, 0, std::max(0.0, textWidth - 73), h));
        break;
    }
}

void UITableViewCell::willMoveToSuperview(UIView* newSuperview)
{
    // By now a shared_ptr owns the cell, so missing subviews are inserted before the base class
    // handles the move.
    attachContentView();
    UIView::willMoveToSuperview(newSuperview);
}

UITableViewCell::~UITableViewCell() = default;

void UITableViewCell::setBackgroundView(std::shared_ptr<UIView> view)
{
    // Setting the same view again does nothing; passing null only removes the old one.
    if (_backgroundView == view)
        return;
    if (_backgroundView)
        _backgroundView->removeFromSuperview();
    _backgroundView = std::move(view);
    if (_backgroundView) {
        _backgroundView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        attachContentView();
        placeBackgrounds();
    }
}

std::shared_ptr<UIView> UITableViewCell::selectedBackgroundView()
{
    if (!_selectedBackgroundView) {
        // Made at the current bounds with the style's colour and flagged as made here, so
        // setSelectionStyle recolours only a view this method created.
        _selectedBackgroundView = std::make_shared<UIView>(bounds());
        _selectedBackgroundView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        _selectedBackgroundView->setBackgroundColor(selectionColour(_selectionStyle));
        _selectedBackgroundIsOwn = true;
    }
    return _selectedBackgroundView;
}

void UITableViewCell::setSelectionStyle(UITableViewCellSelectionStyle style)
{
    _selectionStyle = style;
    if (_selectedBackgroundView && _selectedBackgroundIsOwn)
        _selectedBackgroundView->setBackgroundColor(selectionColour(style));
    // Re-evaluated without animation, so a change to None hides any shown selection at once.
    updateSelectionBackground(false);
}

void UITableViewCell::setSelected(bool selected, bool animated)
{
    _selected = selected;
    updateSelectionBackground(animated);
}

void UITableViewCell::setHighlighted(bool highlighted, bool animated)
{
    _highlighted = highlighted;
    updateSelectionBackground(animated);
}

void UITableViewCell::prepareForReuse()
{
    // Both are cleared without animation so a reused row starts plain.
    setHighlighted(false, false);
    setSelected(false, false);
}

void UITableViewCell::updateSelectionBackground(bool animated)
{
    // The background shows while the row is selected or highlighted unless the style is None; with
    // None the labels' highlighted look is left as it is.
    bool show = (_selected || _highlighted) && _selectionStyle != UITableViewCellSelectionStyle::None;
    if (_selectionStyle != UITableViewCellSelectionStyle::None)
        highlightSubtree(this, show);
    // With nothing to hide and no view yet, no view is created.
    if (!show && !_selectedBackgroundView)
        return;
    auto view = selectedBackgroundView();
    attachContentView();
    // Inserted at alpha 0 so showing it always starts from transparent; skipped while no
    // shared_ptr owns the cell.
    if (show && view->superview().get() != this && !weak_from_this().expired()) {
        // Above the background view, beneath the content.
        insertSubviewBelowSubview(view, _contentView.get());
        UIView::performWithoutAnimation([&] { view->setAlpha(0); });
    }
    placeBackgrounds();
    // A view that is not attached has nothing to fade.
    if (view->superview().get() != this)
        return;
    double alpha = show ? 1 : 0;
    if (animated && view->alpha() != alpha) {
        // The completion holds only weak pointers, so a pending fade keeps neither cell nor view
        // alive; it removes the view only if the fade ended transparent and the row was not
        // selected or highlighted again meanwhile.
        std::weak_ptr<UIView> weak = view;
        std::weak_ptr<UITableViewCell> cell = weakSelf<UITableViewCell>();
        UIView::animateWithDuration(kSelectionFadeDuration, 0, UIViewAnimationOptionAllowUserInteraction,
            [view, alpha] { view->setAlpha(alpha); },
            [weak, cell](bool) {
                auto v = weak.lock();
                auto c = cell.lock();
                if (v && c && v->alpha() == 0 && !(c->_selected || c->_highlighted))
                    v->removeFromSuperview();
            });
        return;
    }
    // Without animation the alpha jumps and a hidden view is removed at once.
    UIView::performWithoutAnimation([&] { view->setAlpha(alpha); });
    if (!show)
        view->removeFromSuperview();
}

void UITableViewCell::placeBackgrounds()
{
    UIView::performWithoutAnimation([&] {
        if (_backgroundView)
            _backgroundView->setFrame(bounds());
        if (_selectedBackgroundView)
            _selectedBackgroundView->setFrame(bounds());
        if (_separatorView) {
            CGRect b = bounds();
            // One device pixel tall: 1 over the screen scale, taken as at least 1, so 0.5 points
            // at scale 2. It sits on the bottom edge between the left and right insets.
            double line = 1 / std::max(1.0, UIScreen::mainScreen()->scale());
            _separatorView->setFrame(CGRectMake(b.origin.x + _separatorInset.left, b.origin.y + b.size.height - line,
                std::max(0.0, b.size.width - _separatorInset.left - _separatorInset.right), line));
        }
    });
}

void UITableViewCell::layoutSubviews()
{
    attachContentView();
    UIView::layoutSubviews();
    UIView::performWithoutAnimation([&] { layoutStandardViews(); });
    placeBackgrounds();
    // Raised after layout so neither the content nor the selection background covers the
    // separator.
    if (_separatorView)
        bringSubviewToFront(_separatorView.get());
}

void UITableViewCell::applySeparator(UITableViewCellSeparatorStyle style, UIColor color, UIEdgeInsets inset)
{
    // None removes and drops the separator; a later style makes a new one.
    if (style == UITableViewCellSeparatorStyle::None) {
        if (_separatorView)
            _separatorView->removeFromSuperview();
        _separatorView = nullptr;
        return;
    }
    if (!_separatorView) {
        _separatorView = std::make_shared<UIView>();
        // It takes no touches, and its mask keeps it full width and pinned to the bottom as the
        // cell resizes.
        _separatorView->setUserInteractionEnabled(false);
        _separatorView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
        attachContentView();
    }
    _separatorInset = inset;
    _separatorView->setBackgroundColor(color);
    if (_separatorView->superview().get() == this)
        bringSubviewToFront(_separatorView.get());
    placeBackgrounds();
}
