#pragma once

#include "Platform/Foundation/NSObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIImage;
class UIView;

enum class UIBarButtonItemStyle { Plain, Bordered, Done };

// A button for a navigation bar or a toolbar: a title or an image with a
// target and an action, or a view of the application's own (custom view)
// that handles its touches itself. The bar that shows the item sends its
// action; an item with a custom view never sends one.
class UIBarButtonItem : public NSObject {
public:
    using Action = std::function<void(NSObject& target, UIBarButtonItem* sender)>;

    static std::shared_ptr<UIBarButtonItem> itemWithCustomView(std::shared_ptr<UIView> customView);
    template <class T>
    static std::shared_ptr<UIBarButtonItem> itemWithTitle(std::optional<std::string> title,
        UIBarButtonItemStyle style, const std::shared_ptr<T>& target, void (T::*method)(NSObject* sender))
    {
        return itemWithTitle(std::move(title), style, std::weak_ptr<NSObject>(target),
            [method](NSObject& t, UIBarButtonItem* sender) { (static_cast<T&>(t).*method)(sender); });
    }

    const std::shared_ptr<UIView>& customView() const { return _customView; }
    const std::optional<std::string>& title() const { return _title; }
    void setTitle(std::optional<std::string> title) { _title = std::move(title); }
    const std::shared_ptr<UIImage>& image() const { return _image; }
    void setImage(std::shared_ptr<UIImage> image) { _image = std::move(image); }
    UIBarButtonItemStyle style() const { return _style; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    long tag() const { return _tag; }
    void setTag(long tag) { _tag = tag; }
    // 0: as wide as the content.
    double width() const { return _width; }

    // Sends the action to the target, as the bar does when the item is
    // tapped; returns whether it was sent (enabled, no custom view, target
    // alive).
    bool sendAction();

private:
    static std::shared_ptr<UIBarButtonItem> itemWithTitle(
        std::optional<std::string> title, UIBarButtonItemStyle style, std::weak_ptr<NSObject> target, Action action);
    // Targets are held weakly: once the target is gone the action is not sent.
    void setTarget(std::weak_ptr<NSObject> target, Action action);

    std::shared_ptr<UIView> _customView;
    std::optional<std::string> _title;
    std::shared_ptr<UIImage> _image;
    UIBarButtonItemStyle _style = UIBarButtonItemStyle::Plain;
    bool _enabled = true;
    long _tag = 0;
    double _width = 0;
    std::weak_ptr<NSObject> _target;
    bool _hasTarget = false;
    Action _action;
};
