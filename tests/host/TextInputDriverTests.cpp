#include "support/TestEnvironment.h"

#include "Platform/Foundation/NSCalendar.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Host/DesktopHost.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/UIDatePicker.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UIPasteboard.h"
#include "Platform/UIKit/UITextView.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <string>

namespace {

// At most 120 UTF-16 units, as the task editor allows.
class Limit120 : public UITextViewDelegate {
public:
    bool textViewShouldChangeTextInRange(UITextView* view, NSRange range, const std::string& text) override
    {
        auto result = NSStringByReplacingCharactersInRange(view->text(), range, text);
        return result && NSStringLength(*result) < 121;
    }
};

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
    EXPECT_THROW(driver.paste("x"), std::runtime_error) << "nothing takes a paste yet";

    driver.tap(textView);
    ASSERT_TRUE(textView->isFirstResponder());
    driver.typeText("buy milk");
    EXPECT_EQ(textView->text(), "BUY MILK") << "typed text is capitalised";
    driver.paste(" and bread");
    EXPECT_EQ(textView->text(), "BUY MILK and bread") << "pasted text is taken as it is";
    driver.paste(std::string(103, 'x'));
    EXPECT_EQ(textView->text(), "BUY MILK and bread") << "121 units: refused whole";
    driver.paste(std::string(102, 'x'));
    EXPECT_EQ(NSStringLength(textView->text()), 120u);
    driver.typeText("Y");
    EXPECT_EQ(NSStringLength(textView->text()), 120u);
    driver.pressBackspace();
    EXPECT_EQ(NSStringLength(textView->text()), 119u);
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
    picker->addTarget(counter, &Counter::changed, UIControlEventValueChanged);

    CGRect screen = TestDriver::screenFrame(*picker);
    CGFloat band = screen.origin.y + CGRectGetMidY(picker->selectionBandRect());
    auto centreX = [&](size_t component) { return screen.origin.x + CGRectGetMidX(picker->rectForComponent(component)); };
    auto minute = [&] { return cal.components(NSCalendarUnitMinute, picker->date()).minute(); };
    auto hour = [&] { return cal.components(NSCalendarUnitHour, picker->date()).hour(); };

    // Minute wheel up three rows, the finger resting before it lifts.
    CGFloat x = centreX(2);
    CGFloat up3 = band - 3 * UIDatePicker::kRowHeight;
    driver.dragAlong({ { x, band }, { x, up3 }, { x, up3 } }, 0.6);
    driver.advance(1);
    EXPECT_EQ(minute(), 3);
    EXPECT_EQ(counter->count, 1);

    // A tap on the row below the band in the hour column.
    driver.tapAt({ centreX(1), band + UIDatePicker::kRowHeight });
    driver.advance(1);
    EXPECT_EQ(hour(), 10);
    EXPECT_EQ(counter->count, 2);

    // Into the past: two hours back springs to the minimum.
    CGFloat down2 = band + 2 * UIDatePicker::kRowHeight;
    driver.dragAlong({ { centreX(1), band }, { centreX(1), down2 }, { centreX(1), down2 } }, 0.6);
    driver.advance(2);
    EXPECT_EQ(picker->date(), opened);
    EXPECT_EQ(hour(), 9);
    EXPECT_EQ(minute(), 0);
    EXPECT_EQ(counter->count, 3);
    driver.saveScreenshot("date_picker_wheels");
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
    keyDown(SDLK_v, KMOD_NONE);
    EXPECT_EQ(textView->text(), "") << "a plain v arrives as text input, not as a key";
    keyDown(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(textView->text(), "from the clipboard");
    keyDown(SDLK_v, KMOD_RCTRL);
    EXPECT_EQ(textView->text(), "from the clipboardfrom the clipboard");
}

} // namespace
