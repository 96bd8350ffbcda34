/*
 * Draws and drives an on-screen keyboard, one per application, kept on the application as an
 * associated object. UIKeyboard owns a window that holds an optional accessory view above a
 * KeyboardKeysView; beginEditing and endEditing run an input's steps, change the first responder
 * and then call textInputDidBecomeFirstResponder or textInputDidResignFirstResponder, which show
 * or hide the window with a slide and the will and did notifications. A FocusMove counter lets one
 * input resign while another takes focus without the keyboard dropping in between. The keys view
 * follows one touch, types into any first responder that takes UIKeyInput, and reads UITextInput
 * to light shift for auto-capitalisation.
 */
#include "Platform/UIKit/UIKeyboard.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIKeyInput.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITextInput.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <vector>

namespace {

// Only its address matters: it is the key sharedKeyboard stores the keyboard under.
const char kKeyboardKey = 0;
// How many ForcedEndEditing guards are alive; above zero, UIKeyboard::endEditing skips the
// shouldEnd veto.
int gForcedEndEditing = 0;

// What a key does.
enum class KeyKind { Character, Shift, Delete, Layer, Space, Return };
// The keys shown at a time: letters, then digits and punctuation ("123"),
// then further symbols ("#+=").
enum class KeyLayer { Letters, Numbers, Symbols };

const UIColor kKeyboardColor = UIColor::colorWithRed(0.82, 0.84, 0.86, 1);
const UIColor kFunctionKeyColor = UIColor::colorWithRed(0.67, 0.70, 0.74, 1);
const UIColor kKeyShadowColor = UIColor::colorWithRed(0.53, 0.55, 0.58, 1);

// One key: its face and label. Touches go to the keys view under it, so a
// finger can slide from key to key before it lifts.
class KeyboardKeyView : public UIView {
public:
    KeyboardKeyView(CGRect frame, KeyKind kind, std::string label, std::string text, KeyLayer target)
        : UIView(frame)
        , _kind(kind)
        , _text(std::move(text))
        , _target(target)
    {
        // Hit testing passes over the key to KeyboardKeysView, which maps each touch point to a
        // key itself.
        setUserInteractionEnabled(false);
        setLabel(std::move(label));
    }

    KeyKind kind() const { return _kind; }
    const std::string& text() const { return _text; }
    KeyLayer target() const { return _target; }
    const std::string& label() const { return _label; }
    void setLabel(std::string label)
    {
        if (label == _label)
            return;
        _label = std::move(label);
        // Function keys are read by a fixed word rather than their glyph.
        setAccessibilityLabel(accessibilityName());
        setNeedsDisplay();
    }
    bool isPressed() const { return _pressed; }
    void setPressed(bool pressed)
    {
        if (pressed == _pressed)
            return;
        _pressed = pressed;
        setNeedsDisplay();
    }
    // Lit: the shift key while shift or caps lock is on.
    void setLit(bool lit)
    {
        if (lit == _lit)
            return;
        _lit = lit;
        setNeedsDisplay();
    }

    void drawContent(RenderContext& context, CGRect bounds) override
    {
        // The inset leaves gaps between neighbouring faces; KeyPopupView::showOver uses the same
        // inset to find the face.
        CGRect face = CGRectInset(bounds, 3, 5);
        bool function = _kind != KeyKind::Character && _kind != KeyKind::Space;
        // A pressed letter shows in its popup; a pressed function key, like a
        // lit shift key, turns white.
        UIColor colour = function && !_pressed && !_lit ? kFunctionKeyColor
            : !function && _pressed                      ? UIColor::colorWithRed(0.74, 0.76, 0.79, 1)
                                                          : UIColor::whiteColor();
        // The shadow is the face moved down one point, drawn first so only its lower edge shows.
        context.fillRoundedRect(CGRectOffset(face, 0, 1), 5, kKeyShadowColor);
        context.fillRoundedRect(face, 5, colour);
        // 20 for letters and the shift and delete glyphs, 15 for the word labels of layer, space
        // and return keys.
        auto font = UIFont::systemFontOfSize(_kind == KeyKind::Character || _kind == KeyKind::Shift
                    || _kind == KeyKind::Delete
                ? 20
                : 15);
        if (!font || _label.empty())
            return;
        CGSize size = sizeWithFont(_label, font);
        NSStringDrawingOptions options;
        options.color = UIColor::blackColor();
        drawAtPoint(_label, context,
            CGPointMake(face.origin.x + (face.size.width - size.width) / 2,
                face.origin.y + (face.size.height - size.height) / 2),
            font.get(), options);
    }

private:
    std::string accessibilityName() const
    {
        switch (_kind) {
        case KeyKind::Shift:
            return "shift";
        case KeyKind::Delete:
            return "delete";
        case KeyKind::Space:
            return "space";
        case KeyKind::Return:
            return "return";
        case KeyKind::Character:
        case KeyKind::Layer:
            break;
        }
        return _label;
    }

    KeyKind _kind;
    std::string _label;
    std::string _text;
    KeyLayer _target;
    bool _pressed = false;
    bool _lit = false;
};

// The enlarged key that stands over a letter while the finger is on it.
class KeyPopupView : public UIView {
public:
    explicit KeyPopupView(CGRect frame)
        : UIView(frame)
    {
        setUserInteractionEnabled(false);
        setAccessibilityLabel(std::string(UIKeyboard::kKeyPopupLabel));
        _label = std::make_shared<UILabel>(CGRectZero);
        _label->setFont(UIFont::systemFontOfSize(32));
        _label->setTextAlignment(NSTextAlignmentCenter);
        addSubview(_label);
    }

    void showOver(const KeyboardKeyView& key)
    {
        // The popup is the face plus 20 wide and twice the face plus 12 high, its bottom on the
        // face's bottom so it rises above the key; x is kept in 0 .. 320 - width, so a 26-wide
        // face centred at x 10 gives width 46 and x -13, clamped to 0.
        CGRect face = CGRectInset(key.frame(), 3, 5);
        CGFloat width = face.size.width + 20, height = face.size.height * 2 + 12;
        CGFloat x = std::clamp<CGFloat>(CGRectGetMidX(face) - width / 2, 0, 320 - width);
        setFrame(CGRectMake(x, CGRectGetMaxY(face) - height, width, height));
        _label->setFrame(CGRectMake(0, 4, width, face.size.height + 8));
        _label->setText(key.label());
        setHidden(false);
        setNeedsDisplay();
    }

    void drawContent(RenderContext& context, CGRect bounds) override
    {
        context.fillRoundedRect(CGRectOffset(bounds, 0, 1), 8, kKeyShadowColor);
        context.fillRoundedRect(bounds, 8, UIColor::whiteColor());
    }

private:
    std::shared_ptr<UILabel> _label;
};

// The keys, as the phone's keyboard lays them out: letter rows with shift,
// delete, the "123" key, space and return; the digit and symbol layers; or
// the digit grid of the number pads. A key acts when the finger lifts from
// it, delete at once and again and again while it is held.
class KeyboardKeysView : public UIView {
public:
    explicit KeyboardKeysView(CGRect frame)
        : UIView(frame)
    {
        // Added as a subview only in rebuild, after the keys, so it stands in front of them.
        _popup = std::make_shared<KeyPopupView>(CGRectZero);
        _popup->setHidden(true);
        rebuild();
    }

    void setKeyboardType(UIKeyboardType type)
    {
        // Any type change returns to the letters with shift and caps lock off, then lays the keys
        // out anew.
        _type = type;
        _layer = KeyLayer::Letters;
        _shift = _capsLock = false;
        releaseKey();
        rebuild();
    }

    // The input's text or caret changed: auto-capitalisation may light shift.
    void refresh() { updateLabels(); }

    void layoutSubviews() override
    {
        UIView::layoutSubviews();
        // Rebuild only on a size change, since rebuild also drops any key being held.
        if (bounds().size != _builtSize)
            rebuild();
    }

    void drawContent(RenderContext& context, CGRect bounds) override { context.fillRect(bounds, kKeyboardColor); }

    void touchesBegan(const UITouchSet& touches, UIEvent*) override
    {
        // One finger at a time: while a touch is tracked, a new one is ignored.
        if (touches.empty() || _touch)
            return;
        // Holds a strong reference to this view for the rest of the call, as pressKey may call out
        // to the input.
        auto keep = self<KeyboardKeysView>();
        _touch = touches.front().get();
        // Only this first press counts as down, so only it deletes at once.
        pressKey(keyAt(touches.front()->locationInView(this)), true);
    }

    void touchesMoved(const UITouchSet& touches, UIEvent*) override
    {
        for (auto& touch : touches)
            if (touch.get() == _touch) {
                auto key = keyAt(touch->locationInView(this));
                // Sliding onto another key, or off every key (nullptr), moves the press without
                // acting; delete reached by sliding does not delete.
                if (key != _pressed)
                    pressKey(key, false);
            }
    }

    void touchesEnded(const UITouchSet& touches, UIEvent*) override
    {
        for (auto& touch : touches)
            if (touch.get() == _touch) {
                auto keep = self<KeyboardKeysView>();
                // Copied before releaseKey clears it; delete is left out because it acted when
                // pressed and while repeating.
                auto key = _pressed;
                releaseKey();
                if (key && key->kind() != KeyKind::Delete)
                    fire(*key);
            }
    }

    void touchesCancelled(const UITouchSet& touches, UIEvent*) override
    {
        // A cancelled touch lets go without typing anything.
        for (auto& touch : touches)
            if (touch.get() == _touch)
                releaseKey();
    }

    // Lets go of whatever key is down, without acting.
    void releaseKey()
    {
        _touch = nullptr;
        stopRepeat();
        if (_pressed)
            _pressed->setPressed(false);
        _pressed.reset();
        _popup->setHidden(true);
    }

private:
    bool isNumberPad() const
    {
        return _type == UIKeyboardType::NumberPad || _type == UIKeyboardType::DecimalPad
            || _type == UIKeyboardType::PhonePad;
    }

    // Shift as the keys show it: set by hand, locked, or put on by the
    // input's capitalisation at the caret.
    bool isShifted() const
    {
        if (_shift || _capsLock)
            return true;
        // No text input as first responder means no auto-capitalisation.
        auto input = UITextInputFirstResponder();
        if (!input)
            return false;
        // The text before the caret; an unusable range yields nothing and shift stays off.
        auto before = NSStringSubstringWithRange(input->text(), NSMakeRange(0, input->selectedRange().location));
        // Shift shows when a typed "a" would come out as "A" at the caret.
        return before && UIKeyboard::autocapitalize(input->autocapitalizationType(), *before, "a") == "A";
    }

    std::shared_ptr<KeyboardKeyView> keyAt(CGPoint point) const
    {
        // First key whose frame holds the point; the popup is not among _keys, so it never catches
        // a touch.
        for (auto& key : _keys)
            if (CGRectContainsPoint(key->frame(), point))
                return key;
        return nullptr;
    }

    void pressKey(const std::shared_ptr<KeyboardKeyView>& key, bool down)
    {
        // Any delete repeat stops and the previous key is unpressed before the new one takes over.
        stopRepeat();
        if (_pressed)
            _pressed->setPressed(false);
        _pressed = key;
        _popup->setHidden(true);
        if (!key)
            return;
        key->setPressed(true);
        // Only character keys get the enlarged popup.
        if (key->kind() == KeyKind::Character)
            _popup->showOver(*key);
        if (key->kind() == KeyKind::Delete && down) {
            deleteBackward();
            // The first repeat waits kDeleteRepeatDelay, later ones kDeleteRepeatInterval.
            scheduleRepeat(UIKeyboard::kDeleteRepeatDelay);
        }
    }

    void deleteBackward()
    {
        if (auto input = UIKeyInputFirstResponder())
            input->deleteBackward();
    }

    void scheduleRepeat(double delay)
    {
        // The weak capture lets the view go away with a timer pending; the callback also checks
        // that delete is still the key held.
        std::weak_ptr<KeyboardKeysView> weak = self<KeyboardKeysView>();
        _repeat = NSRunLoop::mainRunLoop().scheduleAfter(delay, [weak] {
            auto keys = weak.lock();
            if (!keys || !keys->_pressed || keys->_pressed->kind() != KeyKind::Delete)
                return;
            // This timer has fired, so its token is cleared before scheduleRepeat stores the next
            // one.
            keys->_repeat = 0;
            keys->deleteBackward();
            keys->scheduleRepeat(UIKeyboard::kDeleteRepeatInterval);
        });
    }

    void stopRepeat()
    {
        if (_repeat)
            NSRunLoop::mainRunLoop().cancel(_repeat);
        _repeat = 0;
    }

    void type(const std::string& text)
    {
        // Nothing happens when no first responder takes UIKeyInput.
        if (auto input = UIKeyInputFirstResponder())
            input->insertText(text);
    }

    void fire(const KeyboardKeyView& key)
    {
        switch (key.kind()) {
        case KeyKind::Character:
            // The label shows the letter as it will be typed.
            type(key.label());
            // A single shift lasts one character; caps lock keeps it on.
            if (_shift && !_capsLock)
                _shift = false;
            break;
        case KeyKind::Space:
            type(" ");
            break;
        case KeyKind::Return:
            type("\n");
            break;
        case KeyKind::Shift: {
            double now = NSRunLoop::mainRunLoop().now();
            // A tap while locked clears both; the lock needs _shift set by an earlier tap, and the
            // first tap ever cannot count as the second of two.
            if (_capsLock) {
                _capsLock = _shift = false;
            } else if (_shift && now - _lastShiftTap <= UIKeyboard::kCapsLockInterval) {
                // Two taps in quick succession lock the capitals.
                _capsLock = true;
            } else {
                // Set to the opposite of what the keys show, which counts shift, caps lock and
                // auto-capitalisation.
                _shift = !isShifted();
            }
            _lastShiftTap = now;
            break;
        }
        case KeyKind::Layer:
            _layer = key.target();
            // rebuild ends with updateLabels, so this returns instead of falling through to it.
            rebuild();
            return;
        case KeyKind::Delete:
            break;
        }
        updateLabels();
    }

    void updateLabels()
    {
        bool shifted = isShifted();
        for (auto& key : _keys) {
            // Only letter keys change case, from their stored lower-case text; digits, symbols and
            // number pads keep their labels.
            if (key->kind() == KeyKind::Character && _layer == KeyLayer::Letters && !isNumberPad())
                key->setLabel(shifted ? NSStringUppercaseString(key->text()) : key->text());
            if (key->kind() == KeyKind::Shift) {
                key->setLit(shifted);
                // Caps lock shows its own glyph; a single shift shows the plain arrow, lit.
                key->setLabel(_capsLock ? "⇪" : "⇧");
            }
        }
    }

    // Lays the keys of the current layer out over the bounds.
    void rebuild()
    {
        // Drops the held key first so _pressed never points at a removed view.
        releaseKey();
        for (auto& key : _keys)
            key->removeFromSuperview();
        _keys.clear();
        // Recorded so layoutSubviews can tell whether the size changed.
        _builtSize = bounds().size;
        CGFloat width = bounds().size.width, height = bounds().size.height;
        auto add = [&](CGRect frame, KeyKind kind, std::string label, std::string text = {},
                       KeyLayer target = KeyLayer::Letters) {
            auto key = std::make_shared<KeyboardKeyView>(frame, kind, std::move(label), std::move(text), target);
            addSubview(key);
            _keys.push_back(key);
        };
        auto characters = [](std::string_view text) {
            std::vector<std::string> list;
            // Splitting by character keeps a multi-byte symbol such as € on one key.
            NSStringEnumerateCharacters(text, [&](std::string_view c) { list.emplace_back(c); });
            return list;
        };
        // A row of character keys of equal width, centred between `left`
        // and `right`.
        auto row = [&](const std::vector<std::string>& keys, CGFloat y, CGFloat rowHeight, CGFloat keyWidth,
                       CGFloat left, CGFloat right) {
            // Centres the row: nine 32-wide keys in 320 start at (320 - 288) / 2 = 16.
            CGFloat x = left + (right - left - keyWidth * CGFloat(keys.size())) / 2;
            for (const auto& c : keys) {
                add(CGRectMake(x, y, keyWidth, rowHeight), KeyKind::Character, c, c);
                x += keyWidth;
            }
        };
        if (isNumberPad()) {
            // Four rows of three: digits 1 to 9 fill the first three rows left to right, then "."
            // only on the decimal pad, 0 in the middle and delete on the right.
            CGFloat rowHeight = height / 4, keyWidth = width / 3;
            std::vector<std::string> digits = { "1", "2", "3", "4", "5", "6", "7", "8", "9" };
            for (size_t i = 0; i < digits.size(); ++i)
                add(CGRectMake(keyWidth * CGFloat(i % 3), rowHeight * CGFloat(i / 3), keyWidth, rowHeight),
                    KeyKind::Character, digits[i], digits[i]);
            if (_type == UIKeyboardType::DecimalPad)
                add(CGRectMake(0, rowHeight * 3, keyWidth, rowHeight), KeyKind::Character, ".", ".");
            add(CGRectMake(keyWidth, rowHeight * 3, keyWidth, rowHeight), KeyKind::Character, "0", "0");
            add(CGRectMake(keyWidth * 2, rowHeight * 3, keyWidth, rowHeight), KeyKind::Delete, "⌫");
            // Number pads have no shift, layer, space or return keys.
            return;
        }
        // A tenth of the width lets the ten-key top row fill it; the shift and delete columns are
        // one and a half units each.
        CGFloat rowHeight = height / 4, unit = width / 10, side = unit * 1.5;
        std::vector<std::string> rows[3];
        switch (_layer) {
        case KeyLayer::Letters:
            rows[0] = characters("qwertyuiop");
            rows[1] = characters("asdfghjkl");
            rows[2] = characters("zxcvbnm");
            break;
        case KeyLayer::Numbers:
            rows[0] = characters("1234567890");
            rows[1] = characters("-/:;()$&@\"");
            rows[2] = characters(".,?!'");
            break;
        case KeyLayer::Symbols:
            rows[0] = characters("[]{}#%^*+=");
            rows[1] = characters("_\\|~<>€£¥•");
            rows[2] = characters(".,?!'");
            break;
        }
        row(rows[0], 0, rowHeight, unit, 0, width);
        row(rows[1], rowHeight, rowHeight, unit, 0, width);
        // Seven letters keep the unit width; the five marks of the other layers stretch between
        // the side keys: width 320 gives (320 - 96) / 5 = 44.8.
        CGFloat thirdWidth = _layer == KeyLayer::Letters ? unit : (width - 2 * side) / CGFloat(rows[2].size());
        row(rows[2], rowHeight * 2, rowHeight, thirdWidth, side, width - side);
        switch (_layer) {
        case KeyLayer::Letters:
            add(CGRectMake(0, rowHeight * 2, side, rowHeight), KeyKind::Shift, "⇧");
            break;
        case KeyLayer::Numbers:
            add(CGRectMake(0, rowHeight * 2, side, rowHeight), KeyKind::Layer, "#+=", {}, KeyLayer::Symbols);
            break;
        case KeyLayer::Symbols:
            add(CGRectMake(0, rowHeight * 2, side, rowHeight), KeyKind::Layer, "123", {}, KeyLayer::Numbers);
            break;
        }
        add(CGRectMake(width - side, rowHeight * 2, side, rowHeight), KeyKind::Delete, "⌫");
        // Layer, space and return take 2.5, 5 and 2.5 units, the full width.
        CGFloat bottom = rowHeight * 3;
        if (_layer == KeyLayer::Letters)
            add(CGRectMake(0, bottom, unit * 2.5, rowHeight), KeyKind::Layer, "123", {}, KeyLayer::Numbers);
        else
            add(CGRectMake(0, bottom, unit * 2.5, rowHeight), KeyKind::Layer, "ABC", {}, KeyLayer::Letters);
        add(CGRectMake(unit * 2.5, bottom, unit * 5, rowHeight), KeyKind::Space, "space");
        add(CGRectMake(unit * 7.5, bottom, unit * 2.5, rowHeight), KeyKind::Return, "return");
        // The popup stands over the keys.
        _popup->removeFromSuperview();
        // Re-added after the new keys so it stays the frontmost subview.
        addSubview(_popup);
        updateLabels();
    }

    UIKeyboardType _type = UIKeyboardType::Default;
    KeyLayer _layer = KeyLayer::Letters;
    std::vector<std::shared_ptr<KeyboardKeyView>> _keys;
    std::shared_ptr<KeyPopupView> _popup;
    std::shared_ptr<KeyboardKeyView> _pressed;
    // Compared by address only, never dereferenced.
    const UITouch* _touch = nullptr;
    // Zero means no delete repeat is pending.
    NSRunLoop::Token _repeat = 0;
    bool _shift = false;
    bool _capsLock = false;
    // Far in the past so the first shift tap is never taken as a double tap.
    double _lastShiftTap = -1e9;
    CGSize _builtSize;
};

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

bool shiftIsOn(UITextAutocapitalizationType type, std::string_view before)
{
    // Words: shift at the very start and after any whitespace.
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
    // A mark needs at least one space after it: "Hi." gives false, "Hi. " gives true, and an empty
    // string gives true above.
    return end < before.size() && (mark == '.' || mark == '!' || mark == '?');
}

} // namespace

UIKeyboard::UIKeyboard() = default;

std::shared_ptr<UIKeyboard> UIKeyboard::sharedKeyboard()
{
    auto app = UIApplication::sharedApplication();
    auto stored = app->associatedObject(&kKeyboardKey);
    // The pointer form of any_cast gives null when nothing, or something of another type, is
    // stored; then a keyboard is made and stored.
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
    // Each character sees the text before it plus what was already typed: "a b" under Words with
    // nothing before gives "A", then " " after "A" unchanged, then "B" after "A ", so "A B".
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
    // Up puts the bottom edge on the screen's bottom; down puts the top edge there, just out of
    // sight.
    return CGRectMake(0, up ? screen.size.height - height : screen.size.height, screen.size.width, height);
}

CGRect UIKeyboard::frame() const
{
    // The accessory view's height is added above the keys.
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
    // The block captures its own copy of the window pointer.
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
    // A field inside the current accessory bar keeps that bar rather than the one it passes.
    if (_accessoryView && view && view->isDescendantOfView(_accessoryView.get()))
        accessoryView = _accessoryView;
    // The keys lie in front of the window they type into, however high
    // that stands (a modal window above the alerts has its keyboard too);
    // a field in the accessory bar keeps them where they are.
    auto inputWindow = UIApplication::windowOfResponder(input);
    // The level is recomputed only when the input's window differs from the keyboard's, or is
    // unknown.
    if (!inputWindow || inputWindow != _window)
        _windowLevel = std::max(kWindowLevel, inputWindow ? inputWindow->windowLevel() + 1 : kWindowLevel);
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
    // Window and keys are made on the first show, placed off screen below.
    if (!_window) {
        _window = std::make_shared<UIWindow>(frameForHeight(kHeight, false));
        _window->setAccessibilityLabel(std::string("Keyboard"));
        _keys = std::make_shared<KeyboardKeysView>(CGRectMake(0, 0, screen.size.width, kHeight));
        _window->addSubview(_keys);
    }
    if (_window->windowLevel() != _windowLevel)
        _window->setWindowLevel(_windowLevel);
    // Begins from where it stands when visible, otherwise from off screen.
    CGRect begin = _visible ? frame() : frameForHeight(frame().size.height, false);
    if (accessoryView != _accessoryView) {
        // The old accessory is removed only if it still sits in the keyboard's window.
        if (_accessoryView && _accessoryView->superview() == _window)
            _accessoryView->removeFromSuperview();
        _accessoryView = std::move(accessoryView);
    }
    // A new input starts on the letters, shift off.
    _keyboardType = keyboardType;
    static_cast<KeyboardKeysView&>(*_keys).setKeyboardType(keyboardType);
    CGFloat accessoryHeight = _accessoryView ? _accessoryView->frame().size.height : 0;
    CGRect end = frameForHeight(kHeight + accessoryHeight, true);
    bool wasVisible = _visible;
    _visible = true;
    // Every show and hide bumps the generation; delayed notifications and hide's cleanup run only
    // if no later show or hide came.
    unsigned long generation = ++_generation;

    // The start position and the subviews snap into place; only the slide below animates.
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
    // An observer of the will-show note may have shown or hidden the keyboard again; then did-show
    // is not posted.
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
    // Lets go of any held key, which also stops a delete repeat.
    if (_keys)
        static_cast<KeyboardKeysView&>(*_keys).releaseKey();
    CGRect begin = frame();
    // begin and end are the frames on either side of flipping _visible.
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
        // Moved out, so _accessoryView is empty afterwards whether or not the view is removed.
        if (auto accessory = std::move(keyboard->_accessoryView); accessory && accessory->superview() == keyboard->_window)
            accessory->removeFromSuperview();
        keyboard->post(UIKeyboardDidHideNotification, begin, end);
    });
}

UIKeyboard::FocusMove::FocusMove()
    : _keyboard(sharedKeyboard())
{
    // Moves nest: only the outermost one ending acts on a deferred resign.
    ++_keyboard->_focusMoves;
}

UIKeyboard::FocusMove::~FocusMove()
{
    // A resign recorded during the moves hides the keyboard now that no new input took focus.
    if (--_keyboard->_focusMoves == 0 && _keyboard->_resignedDuringMove) {
        _keyboard->_resignedDuringMove = false;
        _keyboard->hide();
    }
}

// Order: already first responder succeeds, unable fails, shouldBegin may veto; then, inside a
// FocusMove, take first responder, run didBegin, and tell the keyboard only if still first
// responder.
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
        // Any resign that reaches the keyboard while this runs is only recorded; the qualified
        // call uses the base implementation, not an override.
        if (!input.UIResponder::becomeFirstResponder())
            return false;
        if (steps.didBegin)
            steps.didBegin();
        // didBegin may have resigned the input again; then the keyboard is not shown for it.
        if (input.isFirstResponder())
            sharedKeyboard()->textInputDidBecomeFirstResponder(input, std::move(accessoryView), keyboardType);
    }
    return input.isFirstResponder();
}

bool UIKeyboard::endEditing(UIView& input, const EditingSteps& steps)
{
    // Not first responder: the base resign decides the result and the keyboard is not told.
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

void UIKeyboard::textInputDidChange()
{
    // While hidden the keys are not refreshed; show resets them through setKeyboardType.
    if (_keys && _visible)
        static_cast<KeyboardKeysView&>(*_keys).refresh();
}

bool UIKeyboard::isForcingEndEditing() { return gForcedEndEditing > 0; }
UIKeyboard::ForcedEndEditing::ForcedEndEditing() { ++gForcedEndEditing; }
UIKeyboard::ForcedEndEditing::~ForcedEndEditing() { --gForcedEndEditing; }

bool UIView::endEditing(bool force)
{
    auto responder = UIResponder::currentFirstResponder();
    auto* view = dynamic_cast<UIView*>(responder.get());
    // A first responder outside this view's subtree is left alone, and that counts as success.
    if (!view || !(view == this || view->isDescendantOfView(this)))
        return true;
    if (!force)
        return responder->resignFirstResponder();
    // While this guard lives isForcingEndEditing is true, so UIKeyboard::endEditing skips
    // shouldEnd.
    UIKeyboard::ForcedEndEditing forced;
    return responder->resignFirstResponder();
}
