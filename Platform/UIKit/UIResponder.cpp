/*
 * Passes touches and scroll-wheel events up the responder chain by default, and tracks the one
 * first responder in a weak global, so a destroyed responder stops counting without resigning.
 * Taking the status checks that the responder can take it, then that the application admits it,
 * then asks the current holder to resign.
 */
#include "Platform/UIKit/UIResponder.h"

#include "Platform/UIKit/UIApplication.h"

namespace {

std::weak_ptr<UIResponder> gFirstResponder;

} // namespace

void UIResponder::touchesBegan(const UITouchSet& touches, UIEvent* event)
{
    if (auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const UITouchSet& touches, UIEvent* event)
{
    if (auto next = nextResponder())
        next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const UITouchSet& touches, UIEvent* event)
{
    if (auto next = nextResponder())
        next->touchesEnded(touches, event);
}

void UIResponder::scrollWheel(UIEvent* event)
{
    if (auto next = nextResponder())
        next->scrollWheel(event);
}

void UIResponder::touchesCancelled(const UITouchSet& touches, UIEvent* event)
{
    if (auto next = nextResponder())
        next->touchesCancelled(touches, event);
}

std::shared_ptr<UIResponder> UIResponder::currentFirstResponder() { return gFirstResponder.lock(); }

// Compares identity, so a holder that has been destroyed locks to null and matches no responder.
bool UIResponder::isFirstResponder() const { return gFirstResponder.lock().get() == this; }

bool UIResponder::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // Beneath a modal window, the request waits until that hides.
    if (!UIApplication::sharedApplication()->admitsFirstResponder(*this))
        return false;
    // A holder that refuses to resign keeps the status, unless a modal window is shown and the
    // holder's window lies beneath it; then it is replaced without resigning.
    if (auto current = gFirstResponder.lock(); current && !current->resignFirstResponder()) {
        // One beneath a modal window cannot keep the keys from it.
        auto app = UIApplication::sharedApplication();
        if (!app->modalWindow() || !app->isBeneathModalWindow(UIApplication::windowOfResponder(*current).get()))
            return false;
    }
    gFirstResponder = weakSelf<UIResponder>();
    return true;
}

bool UIResponder::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (!canResignFirstResponder())
        return false;
    gFirstResponder.reset();
    return true;
}
