#pragma once

#include "Platform/Foundation/NSObject.h"

#include <memory>
#include <vector>

class UITouch;
class UIEvent;

// The touches of one event phase that concern one receiver, in the order
// they began.
using UITouchSet = std::vector<std::shared_ptr<UITouch>>;

// An object in the responder chain: view → its controller → its superview →
// ... → window → application. Unhandled touches travel up the chain.
class UIResponder : public NSObject {
public:
    virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }

    // The defaults pass the touches to the next responder.
    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);
    // A turn of the scroll wheel over this responder's view (a scroll
    // event); the default passes it to the next responder.
    virtual void scrollWheel(UIEvent* event);
    // Escape (the Escape key, the accessibility escape gesture): a responder
    // that shows something modal dismisses it as its cancel-like control
    // would and answers true; the default answers false.
    virtual bool accessibilityPerformEscape() { return false; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Takes first responder status from the current holder if it lets go.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The current first responder, if any (weakly held).
    static std::shared_ptr<UIResponder> currentFirstResponder();

protected:
    UIResponder() = default;
};
