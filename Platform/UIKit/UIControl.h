#pragma once

#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>
#include <vector>

class UIEvent;
class UITouch;

enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchDragInside = 1 << 2,
    UIControlEventTouchDragOutside = 1 << 3,
    UIControlEventTouchDragEnter = 1 << 4,
    UIControlEventTouchDragExit = 1 << 5,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
    UIControlEventAllTouchEvents = 0x00000FFF,
    UIControlEventAllEditingEvents = 0x000F0000,
    UIControlEventAllEvents = 0xFFFFFFFF,
};
inline UIControlEvents operator|(UIControlEvents a, UIControlEvents b) { return UIControlEvents(unsigned(a) | unsigned(b)); }

enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

enum class UIControlContentHorizontalAlignment { Center, Left, Right, Fill };
enum class UIControlContentVerticalAlignment { Center, Top, Bottom, Fill };

// A view that turns touches into control events and sends them to its
// targets. It highlights while a finger is on it; a finger that strays up to
// kTrackingSlop points outside still counts as inside.
class UIControl : public UIView {
public:
    using UIView::UIView;

    // An action gets the sender and the event (nullptr when sent from code).
    // Targets are held weakly: an action whose target is gone is skipped.
    using Action = std::function<void(NSObject& target, UIControl* sender, UIEvent* event)>;
    void addTarget(std::weak_ptr<NSObject> target, Action action, UIControlEvents events, const void* tag = nullptr);
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(NSObject* sender), UIControlEvents events)
    {
        addTarget(std::weak_ptr<NSObject>(target),
            [method](NSObject& t, UIControl* sender, UIEvent*) { (static_cast<T&>(t).*method)(sender); }, events,
            methodTag(method));
    }
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(), UIControlEvents events)
    {
        addTarget(std::weak_ptr<NSObject>(target), [method](NSObject& t, UIControl*, UIEvent*) { (static_cast<T&>(t).*method)(); },
            events, methodTag(method));
    }
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(NSObject* sender, UIEvent* event),
        UIControlEvents events)
    {
        addTarget(std::weak_ptr<NSObject>(target),
            [method](NSObject& t, UIControl* sender, UIEvent* e) { (static_cast<T&>(t).*method)(sender, e); }, events,
            methodTag(method));
    }
    // Removes the target's actions for those events (every target when
    // nullptr); with a method, only that method's.
    void removeTarget(const NSObject* target, UIControlEvents events);
    template <class M>
    void removeTarget(const NSObject* target, M method, UIControlEvents events)
    {
        removeTargetAction(target, methodTag(method), events);
    }
    size_t actionCountForControlEvents(UIControlEvents events) const;

    void sendActionsForControlEvents(UIControlEvents events, UIEvent* event = nullptr);

    // State.
    bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return _selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return _highlighted; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    bool isTracking() const { return _tracking; }
    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return _contentHorizontalAlignment; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment a);
    UIControlContentVerticalAlignment contentVerticalAlignment() const { return _contentVerticalAlignment; }

    // Tracking hooks for subclasses.
    virtual bool beginTrackingWithTouch(UITouch* touch, UIEvent* event) { return true; }
    virtual bool continueTrackingWithTouch(UITouch* touch, UIEvent* event) { return true; }
    virtual void endTrackingWithTouch(UITouch* touch, UIEvent* event) { }
    virtual void cancelTrackingWithEvent(UIEvent* event) { }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    // A control keeps its own single taps from a tap recognizer on one of
    // its superviews.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) override;

protected:
    // Called when enabled, selected or highlighted changes.
    virtual void stateDidChange() { }

private:
    static constexpr double kTrackingSlop = 70;
    UIControlEvents allControlEvents() const;

    template <class M>
    static const void* methodTag(M method)
    {
        // A stable address per distinct method: the action's identity for
        // removeTarget.
        static std::vector<std::pair<M, std::unique_ptr<char>>> tags;
        for (auto& [m, tag] : tags)
            if (m == method)
                return tag.get();
        tags.emplace_back(method, std::make_unique<char>());
        return tags.back().second.get();
    }
    void removeTargetAction(const NSObject* target, const void* tag, UIControlEvents events);
    bool isInsideWithSlop(CGPoint point) const;

    struct Entry {
        std::weak_ptr<NSObject> target;
        bool hasTarget;
        Action action;
        unsigned events;
        const void* tag;
    };
    std::vector<Entry> _actions;
    bool _enabled = true;
    bool _selected = false;
    bool _highlighted = false;
    bool _tracking = false;
    bool _touchInside = false;
    UIControlContentHorizontalAlignment _contentHorizontalAlignment = UIControlContentHorizontalAlignment::Center;
    UIControlContentVerticalAlignment _contentVerticalAlignment = UIControlContentVerticalAlignment::Center;
};
