#include "Platform/UIKit/UITableViewCell.h"

#include "Platform/UIKit/UIScreen.h"

namespace {

constexpr double kSelectionFadeDuration = 0.25;

UIColor selectionColour(UITableViewCellSelectionStyle style)
{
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
    _contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void UITableViewCell::attachContentView()
{
    // A view cannot name itself as the superview of what it adds before a
    // shared_ptr owns it, so the row's own views join it once it is owned:
    // when it goes into a table, lays out, or is changed later.
    if (weak_from_this().expired())
        return;
    long index = 0;
    if (_backgroundView) {
        if (_backgroundView->superview().get() != this)
            insertSubviewAtIndex(_backgroundView, 0);
        index = 1;
    }
    if (_selectedBackgroundView && _selectedBackgroundView->superview().get() == this)
        ++index;
    if (_contentView->superview().get() != this) {
        UIView::performWithoutAnimation([&] { _contentView->setFrame(bounds()); });
        insertSubviewAtIndex(_contentView, index);
    }
    if (_separatorView && _separatorView->superview().get() != this)
        addSubview(_separatorView);
}

void UITableViewCell::willMoveToSuperview(UIView* newSuperview)
{
    attachContentView();
    UIView::willMoveToSuperview(newSuperview);
}

UITableViewCell::~UITableViewCell() = default;

void UITableViewCell::setBackgroundView(std::shared_ptr<UIView> view)
{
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
        _selectedBackgroundView = std::make_shared<UIView>(bounds());
        _selectedBackgroundView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        _selectedBackgroundView->setBackgroundColor(selectionColour(_selectionStyle));
        _selectedBackgroundIsOwn = true;
    }
    return _selectedBackgroundView;
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> view)
{
    if (_selectedBackgroundView)
        _selectedBackgroundView->removeFromSuperview();
    _selectedBackgroundView = std::move(view);
    _selectedBackgroundIsOwn = false;
    updateSelectionBackground(false);
}

void UITableViewCell::setSelectionStyle(UITableViewCellSelectionStyle style)
{
    _selectionStyle = style;
    if (_selectedBackgroundView && _selectedBackgroundIsOwn)
        _selectedBackgroundView->setBackgroundColor(selectionColour(style));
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

void UITableViewCell::setEditing(bool editing, bool) { _editing = editing; }

void UITableViewCell::prepareForReuse()
{
    setHighlighted(false, false);
    setSelected(false, false);
    setEditing(false, false);
}

void UITableViewCell::updateSelectionBackground(bool animated)
{
    bool show = (_selected || _highlighted) && _selectionStyle != UITableViewCellSelectionStyle::None;
    if (!show && !_selectedBackgroundView)
        return;
    auto view = selectedBackgroundView();
    attachContentView();
    if (show && view->superview().get() != this && !weak_from_this().expired()) {
        // Above the background view, beneath the content.
        insertSubviewBelowSubview(view, _contentView.get());
        UIView::performWithoutAnimation([&] { view->setAlpha(0); });
    }
    placeBackgrounds();
    if (view->superview().get() != this)
        return;
    double alpha = show ? 1 : 0;
    if (animated && view->alpha() != alpha) {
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
    placeBackgrounds();
    if (_separatorView)
        bringSubviewToFront(_separatorView.get());
}

void UITableViewCell::applySeparator(UITableViewCellSeparatorStyle style, UIColor color, UIEdgeInsets inset)
{
    if (style == UITableViewCellSeparatorStyle::None) {
        if (_separatorView)
            _separatorView->removeFromSuperview();
        _separatorView = nullptr;
        return;
    }
    if (!_separatorView) {
        _separatorView = std::make_shared<UIView>();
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
