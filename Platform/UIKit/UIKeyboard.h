#pragma once

#include "Platform/Foundation/NSObject.h"
#include "Platform/Foundation/NSRange.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/UIKit/UITextInputTraits.h"
#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class UIResponder;
class UIWindow;

inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
// userInfo of the four: CGRect frames in screen coordinates, the slide's
// duration as a double and its curve as a UIViewAnimationCurve.
inline constexpr const char* UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* UIKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* UIKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

// The on-screen keyboard. Its keys type into the first responder as the
// desktop keyboard does, through UIKeyInput: letters (shift for one
// capital, two quick taps for caps lock), the "123" and "#+=" layers of
// digits and symbols, space, return, and delete, which repeats while held;
// a pressed letter stands enlarged over its key. It comes up when a text input becomes first
// responder and goes down when the last one resigns, sliding over
// kAnimationDuration on the run loop's clock in a window of its own above the
// application, with the input's accessory view on top of the keys. The
// notifications go out as the platform sends them: will-show / will-hide at
// once, did-show / did-hide when the slide has ended; a move of the first
// responder from one text input to another shows the keyboard again without
// hiding it in between.
//
// There is one keyboard per application object.
class UIKeyboard : public NSObject {
public:
    static constexpr double kAnimationDuration = 0.25;
    // Above the application's windows, below the status bar and alerts;
    // in front of the window of the text input it serves when that stands
    // higher.
    static constexpr double kWindowLevel = 10;
    // A held delete key deletes again after the delay, then at the interval.
    static constexpr double kDeleteRepeatDelay = 0.5;
    static constexpr double kDeleteRepeatInterval = 0.1;
    // Two taps on shift this close lock the capitals.
    static constexpr double kCapsLockInterval = 0.3;
    // The accessibility label of the enlarged key shown over a pressed
    // letter (its text is the letter).
    static constexpr const char* kKeyPopupLabel = "Key popup";

    static std::shared_ptr<UIKeyboard> sharedKeyboard();

    // Up or on its way up.
    bool isVisible() const { return _visible; }
    // Where the keyboard is (or is going), in screen coordinates; below the
    // screen while it is down.
    CGRect frame() const;
    std::shared_ptr<UIWindow> window() const { return _window; }
    std::shared_ptr<UIView> accessoryView() const { return _accessoryView; }
    UIKeyboardType keyboardType() const { return _keyboardType; }

    // What a key press makes of typed text, given the text before the caret:
    // the capitalisation the keyboard applies on its own (a shifted first
    // letter of the text, of a word or of a sentence, or every letter).
    static std::string autocapitalize(UITextAutocapitalizationType type, std::string_view textBefore,
        std::string_view typed);

    // The first responder's text or caret changed (shift may follow the
    // capitalisation at the caret).
    void textInputDidChange();

    // The steps every text input takes to start and stop editing, in the
    // platform's order. Begin: ask `shouldBegin`, take the first responder
    // status (keeping the keyboard up while the previous input resigns), run
    // `didBegin` (the input's state, its delegate, notification and events),
    // then bring the keyboard up if the input is still first responder. End:
    // ask `shouldEnd` unless editing is forced (UIView::endEditing(true), or
    // the input has left its window), resign, run `didEnd`, let the keyboard
    // go. Each returns what becomeFirstResponder / resignFirstResponder return.
    struct EditingSteps {
        std::function<bool()> shouldBegin;
        std::function<void()> didBegin;
        std::function<bool()> shouldEnd;
        std::function<void()> didEnd;
    };
    static bool beginEditing(UIView& input, const EditingSteps& steps, std::shared_ptr<UIView> accessoryView,
        UIKeyboardType keyboardType);
    static bool endEditing(UIView& input, const EditingSteps& steps);

    // Held by a text input while it takes the first responder status from
    // another one, so the keyboard does not go down in between.
    class FocusMove {
    public:
        FocusMove();
        ~FocusMove();
        FocusMove(const FocusMove&) = delete;
        FocusMove& operator=(const FocusMove&) = delete;

    private:
        std::shared_ptr<UIKeyboard> _keyboard;
    };

    class ForcedEndEditing {
    public:
        ForcedEndEditing();
        ~ForcedEndEditing();
        ForcedEndEditing(const ForcedEndEditing&) = delete;
        ForcedEndEditing& operator=(const ForcedEndEditing&) = delete;
    };

    UIKeyboard();

private:
    static constexpr CGFloat kHeight = 216;
    static constexpr UIViewAnimationCurve kAnimationCurve = UIViewAnimationCurve::EaseInOut;
    // Called by text inputs as they become and stop being first responder.
    // An accessory view that holds the new first responder stays in place
    // (a field inside the accessory bar can take over the typing).
    void textInputDidBecomeFirstResponder(UIResponder& input, std::shared_ptr<UIView> accessoryView,
        UIKeyboardType keyboardType);
    void textInputDidResignFirstResponder(UIResponder& input);
    // True while UIView::endEditing(true) runs: text inputs then resign
    // without asking their delegates.
    static bool isForcingEndEditing();

    void show(std::shared_ptr<UIView> accessoryView, UIKeyboardType keyboardType);
    void hide();
    CGRect frameForHeight(CGFloat height, bool up) const;
    void post(const char* name, CGRect begin, CGRect end);
    void slide(CGRect to);

    std::shared_ptr<UIWindow> _window;
    double _windowLevel = kWindowLevel;
    std::shared_ptr<UIView> _keys;
    std::shared_ptr<UIView> _accessoryView;
    UIKeyboardType _keyboardType = UIKeyboardType::Default;
    bool _visible = false;
    int _focusMoves = 0;
    bool _resignedDuringMove = false;
    // Each show or hide supersedes the did-notification of the one before.
    unsigned long _generation = 0;
};
