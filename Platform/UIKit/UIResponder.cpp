#include "Platform/UIKit/UIResponder.h"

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

bool UIResponder::isFirstResponder() const { return gFirstResponder.lock().get() == this; }

bool UIResponder::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto current = gFirstResponder.lock())
        if (!current->resignFirstResponder())
            return false;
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
