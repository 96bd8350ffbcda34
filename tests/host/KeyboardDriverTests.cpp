#include "support/TestEnvironment.h"

#include "Platform/Foundation/NSString.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UITextView.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// At most 120 UTF-16 units, as the task editor allows.
class Limit120 : public UITextViewDelegate {
public:
    bool textViewShouldChangeTextInRange(UITextView* view, NSRange range, const std::string& text) override
    {
        auto result = NSStringByReplacingCharactersInRange(view->text(), range, text);
        return result && NSStringLength(*result) <= 120;
    }
};

class KeyboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        driver.launchBare();
        window = driver.showWindow();
        textView = std::make_shared<UITextView>(CGRectMake(10, 30, 300, 150));
        textView->setFont(UIFont::systemFontOfSize(20));
        textView->setDelegate(limit);
        window->addSubview(textView);
    }

    void startEditing(UIResponder& input)
    {
        ASSERT_TRUE(input.becomeFirstResponder());
        driver.advance(UIKeyboard::kAnimationDuration);
    }

    // The key with that accessibility label on the keyboard (letters in
    // either case, as the keys show them).
    std::shared_ptr<UIView> key(const std::string& label)
    {
        auto keyboard = UIKeyboard::sharedKeyboard()->window();
        auto found = driver.find([&](UIView& v) {
            return v.window() == keyboard
                && (v.accessibilityLabel() == label || v.accessibilityLabel() == NSStringUppercaseString(label));
        });
        if (!found)
            throw std::runtime_error("no key " + label + "\n" + driver.dumpViewTree());
        return found;
    }
    void tapKeys(std::initializer_list<std::string> labels)
    {
        for (const auto& label : labels)
            driver.tap(key(label));
    }
    void typeOnKeys(const std::string& letters)
    {
        NSStringEnumerateCharacters(letters, [&](std::string_view c) { driver.tap(key(std::string(c))); });
    }

    TestDriver driver;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITextView> textView;
    std::shared_ptr<Limit120> limit = std::make_shared<Limit120>();
};

// Letters, shift (once, or locked by two quick taps), the digit and symbol
// layers, space and return type into the first responder as the desktop
// keyboard does, with the input's capitalisation.
TEST_F(KeyboardTest, KeysTypeLettersShiftCapsLockDigitsAndSymbols)
{
    startEditing(*textView);
    EXPECT_EQ(key("h")->accessibilityLabel(), "H") << "shift is on at the start of a sentence";
    typeOnKeys("hi");
    EXPECT_EQ(key("h")->accessibilityLabel(), "h");
    tapKeys({ "space", "shift" });
    typeOnKeys("ok");
    EXPECT_EQ(textView->text(), "Hi Ok") << "shift holds for one letter";

    tapKeys({ "space", "shift" });
    driver.advance(0.1);
    tapKeys({ "shift" });
    typeOnKeys("go");
    EXPECT_EQ(textView->text(), "Hi Ok GO") << "two quick taps lock the capitals";
    tapKeys({ "shift" });
    typeOnKeys("x");
    EXPECT_EQ(textView->text(), "Hi Ok GOx") << "a third tap unlocks them";

    tapKeys({ "123", "2", "0", "#+=", "+", "123", "3", "ABC", "return" });
    typeOnKeys("b");
    EXPECT_EQ(textView->text(), "Hi Ok GOx20+3\nB");
}

// Delete removes a character at once and, held, again after the delay and
// then at each interval, on the run loop's clock; it goes through the same
// veto as the desktop keyboard.
TEST_F(KeyboardTest, DeleteRepeatsWhileHeldAndTypingKeepsToTheLimit)
{
    startEditing(*textView);
    driver.paste(std::string(119, 'a'));
    typeOnKeys("bc");
    EXPECT_EQ(textView->text(), std::string(119, 'a') + "b") << "the 121st unit is refused";

    driver.tap(key("delete"));
    EXPECT_EQ(NSStringLength(textView->text()), 119u);
    double held = UIKeyboard::kDeleteRepeatDelay + 3 * UIKeyboard::kDeleteRepeatInterval + 0.05;
    driver.hold(key("delete"), held);
    EXPECT_EQ(NSStringLength(textView->text()), 119u - 5) << "one at once, one after the delay, three more";
    driver.advance(1);
    EXPECT_EQ(NSStringLength(textView->text()), 114u) << "nothing more once lifted";
}

// While a finger is on a letter it stands enlarged over its key; sliding to
// another key moves the popup, and lifting types only the last one.
TEST_F(KeyboardTest, PressedKeyShowsItsPopupUntilTheFingerLifts)
{
    startEditing(*textView);
    textView->setText("Buy ");
    textView->setSelectedRange(NSMakeRange(4, 0));
    auto popup = [&] { return driver.findByAccessibilityLabel(UIKeyboard::kKeyPopupLabel); };
    EXPECT_FALSE(popup());
    CGRect f = TestDriver::screenFrame(*key("f")), g = TestDriver::screenFrame(*key("g"));
    auto touch = driver.host().touchDown(CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)));
    driver.advance(0.05);
    ASSERT_TRUE(popup());
    EXPECT_TRUE(driver.findByText("f"));
    driver.host().touchMove(touch, CGPointMake(CGRectGetMidX(g), CGRectGetMidY(g)));
    driver.advance(0.05);
    EXPECT_TRUE(driver.findByText("g"));
    EXPECT_FALSE(driver.findByText("f"));
    EXPECT_LT(TestDriver::screenFrame(*popup()).origin.y, g.origin.y) << "above its key";
    EXPECT_EQ(textView->text(), "Buy ");
    driver.saveScreenshot("keyboard-pressed");
    driver.host().touchUp(touch, CGPointMake(CGRectGetMidX(g), CGRectGetMidY(g)));
    driver.settle();
    EXPECT_FALSE(popup());
    EXPECT_EQ(textView->text(), "Buy g");
}

// A number pad (the passcode field's) has digits and delete.
TEST_F(KeyboardTest, NumberPadTypesDigits)
{
    auto field = std::make_shared<UITextField>(CGRectMake(10, 200, 300, 32));
    field->setKeyboardType(UIKeyboardType::NumberPad);
    window->addSubview(field);
    startEditing(*field);
    EXPECT_THROW(key("q"), std::runtime_error);
    tapKeys({ "1", "9", "0", "delete", "4" });
    EXPECT_EQ(field->text(), "194");
}

} // namespace
