/*
 * Checks text entry through the test driver and the desktop host. Delegate limits, capitalisation,
 * pasting, input-method composition, date picker wheels, and SDL key and text events all reach the
 * view that holds the focus. The first three tests build views in a bare launch and act through
 * TestDriver gestures. The last two feed hand-built SDL events to DesktopHost::handleEvent and
 * read the field or view back.
 */
#include "support/TestEnvironment.h"

#include "Platform/Foundation/NSCalendar.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Host/DesktopHost.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/UIDatePicker.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UIPasteboard.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UITextView.h"
#include "Platform/UIKit/UIWindow.h"
#include "support/UIKitTestAccess.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// At most 120 UTF-16 units, as the task editor allows.
class Limit120 : public UITextViewDelegate {
public:
    // Builds the text that would result from the change and accepts it only if it exists and is at
    // most 120 UTF-16 units. For example, the 18-unit "BUY MILK and bread" plus a 103-character
    // paste makes 121 and is refused, while a 102-character paste makes 120 and passes.
    bool textViewShouldChangeTextInRange(UITextView* view, NSRange range, const std::string& text) override
    {
        auto result = NSStringByReplacingCharactersInRange(view->text(), range, text);
        return result && NSStringLength(*result) < 121;
    }
};

// Target of the date picker's value-changed action, counting how often it fires.
class Counter : public NSObject {
public:
    int count = 0;
    void changed() { ++count; }
};

TEST(TextInputDriver, TypingAndPastingIntoATextViewKeepToItsLimit)
{
    TestDriver driver;
    driver.launchBare();
    auto window = driver.showWindow();
    auto textView = std::make_shared<UITextView>(CGRectMake(10, 30, 300, 150));
    textView->setFont(UIFont::systemFontOfSize(20));
    textView->setAutocapitalizationType(UITextAutocapitalizationType::AllCharacters);
    auto limit = std::make_shared<Limit120>();
    textView->setDelegate(limit);
    window->addSubview(textView);
    // With no first responder the driver has nowhere to paste and throws.
    EXPECT_THROW(driver.paste("x"), std::runtime_error) << "nothing takes a paste yet";

    // The tap makes the text view first responder; the following typing and pastes depend on this.
    driver.tap(textView);
    ASSERT_TRUE(textView->isFirstResponder());
    // AllCharacters capitalisation applies to typed keys, turning "buy milk" into "BUY MILK".
    driver.typeText("buy milk");
    EXPECT_EQ(textView->text(), "BUY MILK") << "typed text is capitalised";
    driver.paste(" and bread");
    EXPECT_EQ(textView->text(), "BUY MILK and bread") << "pasted text is taken as it is";
    // 18 + 103 = 121 units, so the delegate refuses the whole paste rather than truncating it.
    driver.paste(std::string(103, 'x'));
    EXPECT_EQ(textView->text(), "BUY MILK and bread") << "121 units: refused whole";
    driver.paste(std::string(102, 'x'));
    EXPECT_EQ(NSStringLength(textView->text()), 120u);
    // At 120 units one more typed character would make 121, so the delegate refuses it.
    driver.typeText("Y");
    EXPECT_EQ(NSStringLength(textView->text()), 120u);
    // Backspace removes one unit, which the limit never blocks, leaving 119.
    driver.pressBackspace();
    EXPECT_EQ(NSStringLength(textView->text()), 119u);
    // Lets the keyboard animation finish so the screenshot shows it at rest.
    driver.advance(UIKeyboard::kAnimationDuration);
    driver.saveScreenshot("text_view_editing");
}

TEST(TextInputDriver, DatePickerWheelsTurnByDragAndTap)
{
    TestDriver driver;
    driver.launchBare();
    auto window = driver.showWindow();
    auto picker = std::make_shared<UIDatePicker>(CGRectMake(0, 200, 320, 216));
    window->addSubview(picker);
    NSDateComponents nine;
    nine.setYear(2025);
    nine.setMonth(6);
    nine.setDay(2);
    nine.setHour(9);
    auto cal = NSCalendar::currentCalendar();
    picker->setDate(cal.dateFromComponents(nine));
    NSDate opened = NSDate::date();
    picker->setMinimumDate(opened);
    auto counter = std::make_shared<Counter>();
    // Each value change the picker reports increments counter->count; the checks below expect
    // exactly one per gesture.
    picker->addTarget(counter, &Counter::changed, UIControlEventValueChanged);

    // The picker's frame in screen coordinates, so points taken in the picker's own coordinates
    // can be turned into tap points.
    CGRect screen = TestDriver::screenFrame(*picker);
    // Vertical middle of the selection band, in screen coordinates.
    CGFloat band = screen.origin.y + CGRectGetMidY(UIDatePickerTestAccess::selectionBandRect(*picker));
    auto centreX = [&](size_t component) {
        return screen.origin.x + CGRectGetMidX(UIDatePickerTestAccess::rectForComponent(*picker, component));
    };
    auto minute = [&] { return cal.components(NSCalendarUnitMinute, picker->date()).minute(); };
    auto hour = [&] { return cal.components(NSCalendarUnitHour, picker->date()).hour(); };

    // Minute wheel up three rows, the finger resting before it lifts.
    CGFloat x = centreX(2);
    // Three row heights above the band; dragging from the band to here moves the minute wheel on
    // by three rows, from 0 to 3.
    CGFloat up3 = band - 3 * UIDatePicker::kRowHeight;
    driver.dragAlong({ { x, band }, { x, up3 }, { x, up3 } }, 0.6);
    // Lets the wheel finish settling before its value is read.
    driver.advance(1);
    EXPECT_EQ(minute(), 3);
    EXPECT_EQ(counter->count, 1);

    // A tap on the row below the band in the hour column.
    driver.tapAt({ centreX(1), band + UIDatePicker::kRowHeight });
    // Tapping one row below the band in the hour column moves 9 to 10.
    driver.advance(1);
    EXPECT_EQ(hour(), 10);
    EXPECT_EQ(counter->count, 2);

    // Into the past: two hours back springs to the minimum.
    CGFloat down2 = band + 2 * UIDatePicker::kRowHeight;
    // Dragging down two rows asks for 8:03, which is before the minimum, so the wheel springs back
    // to it.
    driver.dragAlong({ { centreX(1), band }, { centreX(1), down2 }, { centreX(1), down2 } }, 0.6);
    driver.advance(2);
    // The spring-back lands exactly on the minimum, which these checks show reads 9:00, and
    // reports a third value change.
    EXPECT_EQ(picker->date(), opened);
    EXPECT_EQ(hour(), 9);
    EXPECT_EQ(minute(), 0);
    EXPECT_EQ(counter->count, 3);
    driver.saveScreenshot("date_picker_wheels");
}

// Text an input method composes stands at the caret, outside the text the
// delegate rules on, until it is committed as typed text.
TEST(TextInputDriver, ComposedTextIsShownAtTheCaretThenCommitted)
{
    TestDriver driver;
    driver.launchBare();
    auto window = driver.showWindow();
    auto textView = std::make_shared<UITextView>(CGRectMake(10, 30, 300, 150));
    textView->setFont(UIFont::systemFontOfSize(20));
    auto limit = std::make_shared<Limit120>();
    textView->setDelegate(limit);
    window->addSubview(textView);
    // As with paste, composing needs a first responder and throws without one.
    EXPECT_THROW(driver.compose("x"), std::runtime_error);
    driver.tap(textView);

    driver.typeText("Buy ");
    // Caret position before composing, compared below to show the marked text moves it.
    double caretBefore = textView->caretRect()->origin.x;
    driver.compose("\xE3\x85\x8E"); // ㅎ
    driver.compose("\xED\x95\x9C"); // 한
    // The composition is held as marked text and is not part of text(), so the delegate is not
    // consulted yet.
    EXPECT_EQ(textView->text(), "Buy ");
    EXPECT_EQ(textView->markedText(), "\xED\x95\x9C");
    EXPECT_GT(textView->caretRect()->origin.x, caretBefore) << "the caret stands after the composition";
    driver.saveScreenshot("text-composing");
    // Committing inserts the composed text through the normal typed-text path and clears the
    // marked text.
    driver.commit("\xED\x95\x9C");
    EXPECT_EQ(textView->text(), "Buy \xED\x95\x9C");
    EXPECT_EQ(textView->markedText(), "");

    // At 119 units a two-character composition still shows; committing it
    // would make 121 and is refused whole.
    driver.paste(std::string(114, 'x'));
    // 4 units from "Buy " + 1 committed character + 114 pasted = 119.
    ASSERT_EQ(NSStringLength(textView->text()), 119u);
    // Composing is not limited, because marked text is outside what the delegate rules on.
    driver.compose("\xEA\xB8\x80\xEC\x9E\x90"); // 글자
    EXPECT_EQ(textView->markedText(), "\xEA\xB8\x80\xEC\x9E\x90");
    driver.commit("\xEA\xB8\x80\xEC\x9E\x90");
    // The commit would make 121 units, so the delegate refuses it whole, yet the marked text is
    // still cleared.
    EXPECT_EQ(NSStringLength(textView->text()), 119u);
    EXPECT_EQ(textView->markedText(), "");
    driver.compose("\xEA\xB8\x80");
    driver.commit("\xEA\xB8\x80");
    // A one-character commit makes exactly 120 and is accepted.
    EXPECT_EQ(NSStringLength(textView->text()), 120u);
}

// The desktop's editing events and keys: composition, Delete, the caret
// keys with Shift, Ctrl+A, C, X and V through the pasteboard.
TEST(TextInputDriver, DesktopEditingEventsAndKeysReachTheFirstResponder)
{
    DesktopHost host;
    // Launched without opening a window; events go straight to handleEvent.
    host.launch(std::make_shared<UIApplicationDelegate>());
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto field = std::make_shared<UITextField>(CGRectMake(10, 30, 300, 32));
    field->setAutocapitalizationType(UITextAutocapitalizationType::None);
    window->addSubview(field);
    // Only the first responder receives the events sent below.
    ASSERT_TRUE(field->becomeFirstResponder());
    auto send = [&](SDL_Event e) { host.handleEvent(e); };
    // SDL_TEXTINPUT carries committed text in e.text; any other type is treated as an editing
    // event whose text is the composition and whose start is the cursor within it. snprintf
    // truncates to the fixed SDL buffer.
    auto text = [&](Uint32 type, const char* value, int start = 0) {
        SDL_Event e {};
        e.type = type;
        if (type == SDL_TEXTINPUT) {
            std::snprintf(e.text.text, sizeof e.text.text, "%s", value);
        } else {
            std::snprintf(e.edit.text, sizeof e.edit.text, "%s", value);
            e.edit.start = start;
        }
        send(e);
    };
    auto key = [&](SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e {};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        send(e);
    };
    text(SDL_TEXTINPUT, "nihon");
    // An editing event sets the marked text without touching text().
    text(SDL_TEXTEDITING, "\xE3\x81\xAB", 1); // に
    EXPECT_EQ(field->markedText(), "\xE3\x81\xAB");
    key(SDLK_LEFT);
    key(SDLK_BACKSPACE);
    // The Left and Backspace keys pressed during composition changed nothing in the text.
    EXPECT_EQ(field->text(), "nihon") << "the input method has the keys while it composes";
    text(SDL_TEXTINPUT, "\xE3\x81\xAB");
    // The commit arrives as text input, and the empty editing event then ends the composition.
    text(SDL_TEXTEDITING, "");
    EXPECT_EQ(field->text(), "nihon\xE3\x81\xAB");
    EXPECT_EQ(field->markedText(), "");

    key(SDLK_HOME);
    // Home puts the caret at 0, and Delete removes the character after it, the "n".
    key(SDLK_DELETE);
    EXPECT_EQ(field->text(), "ihon\xE3\x81\xAB");
    // Shift+End selects all 5 units (0..5), and Shift+Left shrinks that to 0..4; left and right
    // Shift both count.
    key(SDLK_END, KMOD_LSHIFT);
    key(SDLK_LEFT, KMOD_RSHIFT);
    EXPECT_EQ(field->selectedRange(), NSMakeRange(0, 4));
    // Ctrl+X cuts the selected "ihon" to the general pasteboard.
    key(SDLK_x, KMOD_LCTRL);
    EXPECT_EQ(field->text(), "\xE3\x81\xAB");
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "ihon");
    key(SDLK_RIGHT);
    // The caret goes after the remaining character and Ctrl+V inserts "ihon" there; Ctrl+A (right
    // Ctrl) then selects all, and Ctrl+C copies the 5 units.
    key(SDLK_v, KMOD_LCTRL);
    key(SDLK_a, KMOD_RCTRL);
    key(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "\xE3\x81\xAB" "ihon");
    // Without Ctrl, a key-down for 'a' is not select-all, so the selection stays 0..5.
    key(SDLK_a);
    EXPECT_EQ(field->selectedRange(), NSMakeRange(0, 5)) << "a plain a arrives as text input, not as a key";
}

TEST(TextInputDriver, CtrlVOnTheDesktopPastesIntoTheFirstResponder)
{
    DesktopHost host;
    host.launch(std::make_shared<UIApplicationDelegate>());
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto textView = std::make_shared<UITextView>(CGRectMake(10, 30, 300, 150));
    window->addSubview(textView);
    ASSERT_TRUE(textView->becomeFirstResponder());
    // No window is open here, so the pasteboard is the in-memory one.
    UIPasteboard::generalPasteboard()->setString("from the clipboard");
    auto keyDown = [&](SDL_Keycode sym, Uint16 mod) {
        SDL_Event e {};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        host.handleEvent(e);
    };
    // A key-down for v with no modifier does not paste.
    keyDown(SDLK_v, KMOD_NONE);
    EXPECT_EQ(textView->text(), "") << "a plain v arrives as text input, not as a key";
    keyDown(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(textView->text(), "from the clipboard");
    // Right Ctrl pastes too, at the caret left after the first paste, so the string appears twice.
    keyDown(SDLK_v, KMOD_RCTRL);
    EXPECT_EQ(textView->text(), "from the clipboardfrom the clipboard");
}

} // namespace
