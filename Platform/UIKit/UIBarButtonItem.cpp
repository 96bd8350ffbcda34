/*
 * Builds bar button items either around a custom view or with a title, style, weakly held target
 * and action, and sends that action through sendAction. The factory methods record at creation
 * whether a live target was given, so sendAction can tell a target that has since died from an
 * item that never had one.
 */
#include "Platform/UIKit/UIBarButtonItem.h"

#include "Platform/UIKit/UIView.h"

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithCustomView(std::shared_ptr<UIView> customView)
{
    auto item = std::make_shared<UIBarButtonItem>();
    item->_customView = std::move(customView);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithTitle(
    std::optional<std::string> title, UIBarButtonItemStyle style, std::weak_ptr<NSObject> target, Action action)
{
    auto item = std::make_shared<UIBarButtonItem>();
    item->_title = std::move(title);
    item->_style = style;
    item->setTarget(std::move(target), std::move(action));
    return item;
}

void UIBarButtonItem::setTarget(std::weak_ptr<NSObject> target, Action action)
{
    _hasTarget = !target.expired();
    _target = std::move(target);
    _action = std::move(action);
}

bool UIBarButtonItem::sendAction()
{
    if (!_enabled || _customView || !_action)
        return false;
    // Holds the item alive during the call in case the action releases the last owner of the item.
    auto keep = weak_from_this().lock();
    auto target = _target.lock();
    // An item created with a target that has since been destroyed sends nothing; an item created
    // without one passes itself as the target.
    if (_hasTarget && !target)
        return false;
    // The action is called through a copy, so it keeps working even if the item's stored action is
    // replaced or destroyed during the call.
    auto action = _action;
    action(target ? *target : static_cast<NSObject&>(*this), this);
    return true;
}
