#pragma once

#include "Platform/UIKit/UIResponder.h"

#include <memory>
#include <string>

// What a responder that takes typed text answers to. The hosts and the test
// driver type through it: characters as insertText, the return key as
// insertText("\n"), backspace as deleteBackward. Text is UTF-8.
class UIKeyInput {
public:
    virtual ~UIKeyInput() = default;
    virtual bool hasText() const = 0;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
};

// The first responder when it takes typed text, held while the caller types
// into it; nullptr otherwise.
inline std::shared_ptr<UIKeyInput> UIKeyInputFirstResponder()
{
    auto responder = UIResponder::currentFirstResponder();
    auto* input = dynamic_cast<UIKeyInput*>(responder.get());
    return input ? std::shared_ptr<UIKeyInput>(responder, input) : nullptr;
}
