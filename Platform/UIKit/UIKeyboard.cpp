#include "Platform/UIKit/UIKeyboard.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <vector>

namespace {

const char kKeyboardKey = 0;
int gForcedEndEditing = 0;

// The keys, drawn as the phone's keyboard looks: letter rows, or the digit
// grid of the number pads.
class KeyboardKeysView : public UIView {
public:
    using UIView::UIView;

    void setKeyboardType(UIKeyboardType type)
    {
        if (type == _type)
            return;
        _type = type;
        setNeedsDisplay();
    }

    void drawContent(RenderContext& context, CGRect bounds) override
    {
        context.fillRect(bounds, UIColor::colorWithRed(0.82, 0.84, 0.86, 1));
        auto font = UIFont::systemFontOfSize(18);
        bool digits = _type == UIKeyboardType::NumberPad || _type == UIKeyboardType::DecimalPad
            || _type == UIKeyboardType::PhonePad;
        std::vector<std::vector<std::string>> rows = digits
            ? std::vector<std::vector<std::string>> { { "1", "2", "3" }, { "4", "5", "6" }, { "7", "8", "9" },
                  { "", "0", "⌫" } }
            : std::vector<std::vector<std::string>> { { "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P" },
                  { "A", "S", "D", "F", "G", "H", "J", "K", "L" }, { "⇧", "Z", "X", "C", "V", "B", "N", "M", "⌫" },
                  { "123", "space", "return" } };
        CGFloat rowHeight = bounds.size.height / CGFloat(rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            const auto& row = rows[r];
            // Letter keys are a tenth of the width; the bottom row shares it out.
            bool bottom = !digits && r + 1 == rows.size();
            CGFloat unit = digits ? bounds.size.width / 3 : bounds.size.width / 10;
            std::vector<CGFloat> widths;
            for (const auto& key : row)
                widths.push_back(bottom ? (key == "space" ? unit * 5 : unit * 2.5) : unit);
            CGFloat total = 0;
            for (CGFloat w : widths)
                total += w;
            CGFloat x = bounds.origin.x + (bounds.size.width - total) / 2;
            for (size_t k = 0; k < row.size(); ++k) {
                CGRect key = CGRectMake(x + 3, bounds.origin.y + rowHeight * CGFloat(r) + 5, widths[k] - 6, rowHeight - 10);
                x += widths[k];
                if (row[k].empty())
                    continue;
                context.fillRoundedRect(key, 5, UIColor::whiteColor());
                if (!font)
                    continue;
                CGSize size = sizeWithFont(row[k], font);
                NSStringDrawingOptions options;
                options.color = UIColor::blackColor();
                drawAtPoint(row[k], context,
                    CGPointMake(key.origin.x + (key.size.width - size.width) / 2,
                        key.origin.y + (key.size.height - size.height) / 2),
                    font.get(), options);
            }
        }
    }

private:
    UIKeyboardType _type = UIKeyboardType::Default;
};

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

bool shiftIsOn(UITextAutocapitalizationType type, std::string_view before)
{
    if (type == UITextAutocapitalizationType::Words)
        return before.empty() || isSpace(before.back());
    // Sentences: at the start, on a new line, or after the end mark of a
    // sentence and a space.
    size_t end = before.size();
    bool newline = false;
    while (end > 0 && isSpace(before[end - 1]))
        newline |= before[--end] == '\n';
    if (end == 0 || newline)
        return true;
    char mark = before[end - 1];
    return end < before.size() && (mark == '.' || mark == '!' || mark == '?');
}

} // namespace

UIKeyboard::UIKeyboard() = default;

std::shared_ptr<UIKeyboard> UIKeyboard::sharedKeyboard()
{
    auto app = UIApplication::sharedApplication();
    auto stored = app->associatedObject(&kKeyboardKey);
    if (auto* keyboard = std::any_cast<std::shared_ptr<UIKeyboard>>(&stored))
        return *keyboard;
    auto keyboard = std::make_shared<UIKeyboard>();
    app->setAssociatedObject(&kKeyboardKey, keyboard);
    return keyboard;
}

std::string UIKeyboard::autocapitalize(UITextAutocapitalizationType type, std::string_view textBefore,
    std::string_view typed)
{
    switch (type) {
    case UITextAutocapitalizationType::None:
        return std::string(typed);
    case UITextAutocapitalizationType::AllCharacters:
        return NSStringUppercaseString(typed);
    case UITextAutocapitalizationType::Words:
    case UITextAutocapitalizationType::Sentences:
        break;
    }
    std::string context(textBefore);
    std::string result;
    NSStringEnumerateCharacters(typed, [&](std::string_view character) {
        std::string key = shiftIsOn(type, context) ? NSStringUppercaseString(character) : std::string(character);
        result += key;
        context += key;
    });
    return result;
}

CGRect UIKeyboard::frameForHeight(CGFloat height, bool up) const
{
    CGRect screen = UIScreen::mainScreen()->bounds();
    return CGRectMake(0, up ? screen.size.height - height : screen.size.height, screen.size.width, height);
}

CGRect UIKeyboard::frame() const
{
    CGFloat height = kHeight + (_accessoryView ? _accessoryView->frame().size.height : 0);
    return frameForHeight(height, _visible);
}

void UIKeyboard::post(const char* name, CGRect begin, CGRect end)
{
    NSNotificationCenter::defaultCenter().postNotificationName(name, nullptr,
        NSUserInfo {
            { UIKeyboardFrameBeginUserInfoKey, begin },
            { UIKeyboardFrameEndUserInfoKey, end },
            { UIKeyboardAnimationDurationUserInfoKey, kAnimationDuration },
            { UIKeyboardAnimationCurveUserInfoKey, kAnimationCurve },
        });
}

void UIKeyboard::slide(CGRect to)
{
    auto window = _window;
    UIView::animateWithDuration(kAnimationDuration, 0, UIViewAnimationOptionCurveEaseInOut,
        [window, to] { window->setFrame(to); }, nullptr);
}

void UIKeyboard::textInputDidBecomeFirstResponder(UIResponder& input, std::shared_ptr<UIView> accessoryView,
    UIKeyboardType keyboardType)
{
    // The new input is already first responder: whatever resigned on the
    // way no longer takes the keyboard down.
    _resignedDuringMove = false;
    auto* view = dynamic_cast<UIView*>(&input);
    if (_accessoryView && view && view->isDescendantOfView(_accessoryView.get()))
        accessoryView = _accessoryView;
    show(std::move(accessoryView), keyboardType);
}

void UIKeyboard::textInputDidResignFirstResponder(UIResponder& input)
{
    if (_focusMoves > 0) {
        _resignedDuringMove = true;
        return;
    }
    hide();
}

void UIKeyboard::show(std::shared_ptr<UIView> accessoryView, UIKeyboardType keyboardType)
{
    auto keep = self<UIKeyboard>();
    CGRect screen = UIScreen::mainScreen()->bounds();
    if (!_window) {
        _window = std::make_shared<UIWindow>(frameForHeight(kHeight, false));
        _window->setWindowLevel(kWindowLevel);
        _window->setAccessibilityLabel(std::string("Keyboard"));
        _keys = std::make_shared<KeyboardKeysView>(CGRectMake(0, 0, screen.size.width, kHeight));
        _window->addSubview(_keys);
    }
    CGRect begin = _visible ? frame() : frameForHeight(frame().size.height, false);
    if (accessoryView != _accessoryView) {
        if (_accessoryView && _accessoryView->superview() == _window)
            _accessoryView->removeFromSuperview();
        _accessoryView = std::move(accessoryView);
    }
    _keyboardType = keyboardType;
    static_cast<KeyboardKeysView&>(*_keys).setKeyboardType(keyboardType);
    CGFloat accessoryHeight = _accessoryView ? _accessoryView->frame().size.height : 0;
    CGRect end = frameForHeight(kHeight + accessoryHeight, true);
    bool wasVisible = _visible;
    _visible = true;
    unsigned long generation = ++_generation;

    UIView::performWithoutAnimation([&] {
        if (!wasVisible)
            _window->setFrame(begin);
        if (_accessoryView) {
            _accessoryView->setFrame(CGRectMake(0, 0, screen.size.width, accessoryHeight));
            if (_accessoryView->superview() != _window)
                _window->addSubview(_accessoryView);
        }
        _keys->setFrame(CGRectMake(0, accessoryHeight, screen.size.width, kHeight));
    });
    _window->setHidden(false);
    post(UIKeyboardWillShowNotification, begin, end);
    if (begin == end && wasVisible) {
        // Focus moved between inputs of the same keyboard: nothing slides.
        if (generation == _generation)
            post(UIKeyboardDidShowNotification, begin, end);
        return;
    }
    slide(end);
    std::weak_ptr<UIKeyboard> weak = keep;
    NSRunLoop::mainRunLoop().scheduleAfter(kAnimationDuration, [weak, generation, begin, end] {
        auto keyboard = weak.lock();
        if (keyboard && keyboard->_generation == generation)
            keyboard->post(UIKeyboardDidShowNotification, begin, end);
    });
}

void UIKeyboard::hide()
{
    if (!_visible)
        return;
    auto keep = self<UIKeyboard>();
    CGRect begin = frame();
    _visible = false;
    CGRect end = frame();
    unsigned long generation = ++_generation;
    post(UIKeyboardWillHideNotification, begin, end);
    slide(end);
    std::weak_ptr<UIKeyboard> weak = keep;
    NSRunLoop::mainRunLoop().scheduleAfter(kAnimationDuration, [weak, generation, begin, end] {
        auto keyboard = weak.lock();
        if (!keyboard || keyboard->_generation != generation)
            return;
        keyboard->_window->setHidden(true);
        if (auto accessory = std::move(keyboard->_accessoryView); accessory && accessory->superview() == keyboard->_window)
            accessory->removeFromSuperview();
        keyboard->post(UIKeyboardDidHideNotification, begin, end);
    });
}

UIKeyboard::FocusMove::FocusMove()
    : _keyboard(sharedKeyboard())
{
    ++_keyboard->_focusMoves;
}

UIKeyboard::FocusMove::~FocusMove()
{
    if (--_keyboard->_focusMoves == 0 && _keyboard->_resignedDuringMove) {
        _keyboard->_resignedDuringMove = false;
        _keyboard->hide();
    }
}

bool UIKeyboard::beginEditing(UIView& input, const EditingSteps& steps, std::shared_ptr<UIView> accessoryView,
    UIKeyboardType keyboardType)
{
    if (input.isFirstResponder())
        return true;
    if (!input.canBecomeFirstResponder())
        return false;
    auto keep = input.self<UIView>();
    if (steps.shouldBegin && !steps.shouldBegin())
        return false;
    {
        // The keyboard stays up while the input before this one resigns.
        FocusMove move;
        if (!input.UIResponder::becomeFirstResponder())
            return false;
        if (steps.didBegin)
            steps.didBegin();
        if (input.isFirstResponder())
            sharedKeyboard()->textInputDidBecomeFirstResponder(input, std::move(accessoryView), keyboardType);
    }
    return input.isFirstResponder();
}

bool UIKeyboard::endEditing(UIView& input, const EditingSteps& steps)
{
    if (!input.isFirstResponder())
        return input.UIResponder::resignFirstResponder();
    auto keep = input.self<UIView>();
    // An input that has left its window cannot keep the keyboard.
    bool forced = isForcingEndEditing() || !input.window();
    if (!forced && steps.shouldEnd && !steps.shouldEnd())
        return false;
    if (!input.UIResponder::resignFirstResponder())
        return false;
    if (steps.didEnd)
        steps.didEnd();
    sharedKeyboard()->textInputDidResignFirstResponder(input);
    return true;
}

NSRange UIKeyboard::rangeOfBackspace(std::string_view text)
{
    return NSStringRangeOfComposedCharacterSequenceAtIndex(text, NSStringLength(text) - 1);
}

bool UIKeyboard::isForcingEndEditing() { return gForcedEndEditing > 0; }
UIKeyboard::ForcedEndEditing::ForcedEndEditing() { ++gForcedEndEditing; }
UIKeyboard::ForcedEndEditing::~ForcedEndEditing() { --gForcedEndEditing; }

bool UIView::endEditing(bool force)
{
    auto responder = UIResponder::currentFirstResponder();
    auto* view = dynamic_cast<UIView*>(responder.get());
    if (!view || !(view == this || view->isDescendantOfView(this)))
        return true;
    if (!force)
        return responder->resignFirstResponder();
    UIKeyboard::ForcedEndEditing forced;
    return responder->resignFirstResponder();
}
