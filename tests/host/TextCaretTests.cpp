/*
 * Tests caret movement, selection and editing in a UITextView and a UITextField, driven through
 * the host's caret moves, edit actions, typing, taps and drags. Each input's delegate forwards to
 * an EditLog, which records every edit offered as a UTF-16 range plus its replacement and allows
 * it while the result stays within 120 units. The tests therefore check both the final text and
 * the exact ranges that were offered. key sends caret moves through the host and then settles the
 * driver, and pointOfIndex turns a text index into a screen point for taps and drags.
 */
#include "support/TestEnvironment.h"

#include "Platform/Foundation/NSString.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UIPasteboard.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UITextView.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records every edit the input offers and allows it while the text stays
// within 120 UTF-16 units, as the task editor does.
struct EditLog {
    // Every edit offered, in order, including refused ones, so front() is the first edit and
    // back() the latest.
    std::vector<std::pair<NSRange, std::string>> asked;
    bool allow(const std::string& text, NSRange range, const std::string& replacement)
    {
        asked.emplace_back(range, replacement);
        // A result with no value counts as a refusal; the length is in UTF-16 units, so 119 units
        // plus one more (120) passes and 121 does not.
        auto result = NSStringByReplacingCharactersInRange(text, range, replacement);
        return result && NSStringLength(*result) <= 120;
    }
};

// Forwards the view's current text to the shared log.
class ViewVeto : public UITextViewDelegate {
public:
    EditLog log;
    bool textViewShouldChangeTextInRange(UITextView* view, NSRange range, const std::string& text) override
    {
        return log.allow(view->text(), range, text);
    }
};

// Forwards the field's current text to the shared log.
class FieldVeto : public UITextFieldDelegate {
public:
    EditLog log;
    bool textFieldShouldChangeCharactersInRange(UITextField* field, NSRange range, const std::string& text) override
    {
        return log.allow(field->text(), range, text);
    }
};

// A text view and a text field on one screen, each with its veto.
class TextCaretTest : public testing::Test {
protected:
    void SetUp() override
    {
        driver.launchBare();
        window = driver.showWindow();
        textView = std::make_shared<UITextView>(CGRectMake(10, 30, 300, 150));
        textView->setFont(UIFont::systemFontOfSize(20));
        textView->setDelegate(viewVeto);
        window->addSubview(textView);
        field = std::make_shared<UITextField>(CGRectMake(10, 200, 300, 32));
        field->setFont(UIFont::systemFontOfSize(18));
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        field->setDelegate(fieldVeto);
        window->addSubview(field);
    }

    // The screen point of the caret before the unit at `index`.
    CGPoint pointOfIndex(UITextInput& input, size_t index)
    {
        // Moves the selection only to read the caret rect, then restores it, so callers see no
        // change; the rect is dereferenced without a check, so the input must be editing.
        NSRange kept = input.selectedRange();
        input.setSelectedRange(NSMakeRange(index, 0));
        CGRect caret = *input.caretRectOnScreen();
        input.setSelectedRange(kept);
        return CGPointMake(CGRectGetMidX(caret), CGRectGetMidY(caret));
    }

    // Each move must be accepted by the host; the driver settles once after all of them.
    void key(UITextCaretMove move, bool extend = false, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(driver.host().moveCaret(move, extend));
        driver.settle();
    }

    TestDriver driver;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITextView> textView;
    std::shared_ptr<UITextField> field;
    // Held by the fixture for the whole test and set as delegates in SetUp.
    std::shared_ptr<ViewVeto> viewVeto = std::make_shared<ViewVeto>();
    std::shared_ptr<FieldVeto> fieldVeto = std::make_shared<FieldVeto>();
};

// Caret keys move over whole characters; typing, deleting and pasting act
// at the caret or on the selection, offering the delegate UTF-16 ranges.
TEST_F(TextCaretTest, CaretKeysMoveAndEditsActAtTheCaretThroughTheVeto)
{
    struct Subject {
        const char* name;
        std::function<UITextInput&()> input;
        std::function<EditLog&()> log;
    };
    // The same sequence runs on both inputs; accessors are used because the inputs are fixture
    // members created in SetUp.
    const Subject subjects[] = {
        { "text view", [&]() -> UITextInput& { return *textView; }, [&]() -> EditLog& { return viewVeto->log; } },
        { "text field", [&]() -> UITextInput& { return *field; }, [&]() -> EditLog& { return fieldVeto->log; } },
    };
    for (const auto& subject : subjects) {
        SCOPED_TRACE(subject.name);
        UITextInput& input = subject.input();
        EditLog& log = subject.log();
        input.setText("Buy milk");
        ASSERT_TRUE(dynamic_cast<UIResponder&>(input).becomeFirstResponder());
        // 8 is the length of "Buy milk".
        EXPECT_EQ(input.selectedRange(), NSMakeRange(8, 0)) << "editing starts at the end";

        key(UITextCaretMove::Left, false, 4);
        EXPECT_EQ(input.selectedRange(), NSMakeRange(4, 0));
        driver.typeText("oat ");
        EXPECT_EQ(input.text(), "Buy oat milk");
        // typeText offers one edit per character, so the first edit is "o" at 4.
        EXPECT_EQ(log.asked.front(), std::make_pair(NSMakeRange(4, 0), std::string("o")));
        EXPECT_EQ(input.selectedRange(), NSMakeRange(8, 0));

        // Shift selects; typing replaces the selection as one edit.
        key(UITextCaretMove::Left, true, 4);
        // Four shifted Lefts from 8 select 4 to 8, which is "oat ".
        EXPECT_EQ(input.selectedRange(), NSMakeRange(4, 4));
        driver.typeText("s");
        EXPECT_EQ(input.text(), "Buy smilk");
        EXPECT_EQ(log.asked.back(), std::make_pair(NSMakeRange(4, 4), std::string("s")));
        driver.pressBackspace();
        EXPECT_EQ(input.text(), "Buy milk");
        // After "s" the caret is at 5, so backspace offers (4,1).
        EXPECT_EQ(log.asked.back(), std::make_pair(NSMakeRange(4, 1), std::string()));

        key(UITextCaretMove::LineStart);
        EXPECT_EQ(input.selectedRange(), NSMakeRange(0, 0));
        // At index 0, forward delete offers (0,1) and removes the "B".
        ASSERT_TRUE(driver.host().deleteForward());
        EXPECT_EQ(input.text(), "uy milk");
        EXPECT_EQ(log.asked.back(), std::make_pair(NSMakeRange(0, 1), std::string()));
        key(UITextCaretMove::LineEnd, true);
        EXPECT_EQ(input.selectedRange(), NSMakeRange(0, 7));
        key(UITextCaretMove::Left);
        EXPECT_EQ(input.selectedRange(), NSMakeRange(0, 0)) << "Left collapses a selection to its start";

        // An emoji is two units, stepped over and deleted whole.
        input.setText("a\xF0\x9F\x98\x80" "b");
        key(UITextCaretMove::Left, false, 2);
        EXPECT_EQ(input.selectedRange(), NSMakeRange(1, 0));
        driver.host().deleteForward();
        EXPECT_EQ(input.text(), "ab");
        // The emoji goes as a single edit covering both units.
        EXPECT_EQ(log.asked.back(), std::make_pair(NSMakeRange(1, 2), std::string()));

        // Paste goes in at the caret and is refused whole past 120 units.
        driver.paste("XY");
        EXPECT_EQ(input.text(), "aXYb");
        EXPECT_EQ(log.asked.back(), std::make_pair(NSMakeRange(1, 0), std::string("XY")));
        // "aXYb" is 4 units, and 117 more would make 121, so the whole paste is refused and the
        // caret stays at 3, after "XY".
        driver.paste(std::string(117, 'z'));
        EXPECT_EQ(input.text(), "aXYb");
        EXPECT_EQ(input.selectedRange(), NSMakeRange(3, 0));

        // Select all, copy, cut, paste through the pasteboard.
        using Action = ApplicationHost::EditAction;
        driver.host().performEditAction(Action::SelectAll);
        EXPECT_EQ(input.selectedRange(), NSMakeRange(0, 4));
        driver.host().performEditAction(Action::Copy);
        EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "aXYb");
        // Right collapses the selection to 4, and shifted Left selects "b" as (3,1), so cut leaves
        // "aXY" and puts "b" on the pasteboard.
        key(UITextCaretMove::Right);
        key(UITextCaretMove::Left, true);
        driver.host().performEditAction(Action::Cut);
        EXPECT_EQ(input.text(), "aXY");
        EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "b");
        key(UITextCaretMove::LineStart);
        driver.host().performEditAction(Action::Paste);
        EXPECT_EQ(input.text(), "baXY");
        // Resigning lets the next input become first responder from a clean state.
        dynamic_cast<UIResponder&>(input).resignFirstResponder();
    }
}

// Up and Down go from line to line at about the same x, Home and End to the
// ends of the line; from the first line Up goes to the start.
TEST_F(TextCaretTest, UpDownHomeAndEndFollowTheLinesOfATextView)
{
    // The second line runs from 11 to 22 and the third from 23 to 28; editing starts at 28, so Up
    // lands partway into the second line.
    textView->setText("first line\nsecond line\nthird");
    ASSERT_TRUE(textView->becomeFirstResponder());
    key(UITextCaretMove::Up);
    size_t above = textView->selectedRange().location;
    EXPECT_TRUE(above > 11 && above < 22) << above << ": on the second line, above the end of \"third\"";
    key(UITextCaretMove::LineStart);
    EXPECT_EQ(textView->selectedRange(), NSMakeRange(11, 0));
    key(UITextCaretMove::LineEnd, true);
    EXPECT_EQ(textView->selectedRange(), NSMakeRange(11, 11));
    key(UITextCaretMove::Up);
    EXPECT_EQ(textView->selectedRange(), NSMakeRange(0, 0)) << "Up from a selection on the second line: the first";
    // From 0, two Downs reach the start of the third line at 23.
    key(UITextCaretMove::Down, false, 2);
    EXPECT_EQ(textView->selectedRange().location, 23u);
    key(UITextCaretMove::Down);
    EXPECT_EQ(textView->selectedRange(), NSMakeRange(28, 0)) << "Down from the last line: the end";
    // The selection is anchored at 28 and three shifted Ups reach 0, so it covers all 28 units.
    key(UITextCaretMove::Up, true, 3);
    EXPECT_EQ(textView->selectedRange(), NSMakeRange(0, 28));
}

// A tap while editing puts the caret where it lands, a drag selects, and the
// first tap on an input that is not editing starts editing there too.
TEST_F(TextCaretTest, TapPlacesTheCaretAndADragSelects)
{
    // "quick" begins at 4, "brown" at 10 and "fox" at 16.
    const std::string text = "The quick brown fox";
    std::vector<std::pair<const char*, UITextInput*>> inputs = { { "text view", textView.get() },
        { "text field", field.get() } };
    for (auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        input->setText(text);
        auto& view = dynamic_cast<UIView&>(*input);
        auto& responder = dynamic_cast<UIResponder&>(*input);
        ASSERT_TRUE(responder.becomeFirstResponder());
        CGPoint quick = pointOfIndex(*input, 4), brown = pointOfIndex(*input, 10), fox = pointOfIndex(*input, 16);
        // Points are measured while editing and then editing ends, so the first tap must start
        // editing by itself.
        responder.resignFirstResponder();
        driver.settle();

        driver.tapAt(brown);
        ASSERT_TRUE(view.isFirstResponder());
        EXPECT_EQ(input->selectedRange(), NSMakeRange(10, 0));
        driver.tapAt(quick);
        EXPECT_EQ(input->selectedRange(), NSMakeRange(4, 0));
        // Dragging from 4 to 16 selects 12 units, "quick brown ", which typing then replaces.
        driver.dragAlong({ quick, brown, fox }, 0.4);
        EXPECT_EQ(input->selectedRange(), NSMakeRange(4, 12));
        driver.typeText("red ");
        EXPECT_EQ(input->text(), "The red fox");
        responder.resignFirstResponder();
    }
}

TEST_F(TextCaretTest, ScreenshotOfTheCaretInTheMiddleOfAText)
{
    textView->setText("Pick up the dry cleaning on the way home");
    ASSERT_TRUE(textView->becomeFirstResponder());
    // Index 12 is just before "dry".
    textView->setSelectedRange(NSMakeRange(12, 0));
    driver.advance(UIKeyboard::kAnimationDuration);
    CGRect caret = *textView->caretRectOnScreen();
    CGRect frame = TestDriver::screenFrame(*textView);
    // The caret must sit at least 60 points inside each edge of the view, so it is in the middle
    // of the text and not at either end.
    EXPECT_GT(caret.origin.x, frame.origin.x + 60);
    EXPECT_LT(CGRectGetMaxX(caret), CGRectGetMaxX(frame) - 60);
    driver.saveScreenshot("text-caret-middle");
}

} // namespace
