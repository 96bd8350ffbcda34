/*
 * Exercises the task text editor through the shared fixture. It covers the 120-unit text limit and
 * its edit checks, what confirming writes to a new or stored task and which delegate call follows,
 * the due dial with its popup, the priority and reminder buttons, layout and capitalisation. Each
 * test opens the editor over the root, then acts through taps, touches and typing. It then reads
 * the task's stored values and the recording delegate's calls. The cancel tests show the editor
 * restoring the reminder state the task had when opened, while text and priority stay unwritten.
 */
#include "AddTextEditorTestSupport.h"

#include "Classes/Editors/AddReminderViewController.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "support/RenderTestAccess.h"

#include <cmath>

namespace {

// Builds texts of a given UTF-16 length from ASCII letters, one unit each.
std::string repeated(char c, size_t count)
{
    return std::string(count, c);
}

// Adds a helper that opens the reminder editor from inside an already opened text editor.
class AddTextReminderTest : public AddTextEditorTest {
protected:
    // Taps the (unselected) reminder button and lets the reminder editor come up.
    std::shared_ptr<AddReminderViewController> openReminderEditor()
    {
        driver.tap(editor->btn_reminder());
        // The cast yields null if what was presented is not a reminder editor; callers ASSERT on
        // it before use.
        auto reminder = std::dynamic_pointer_cast<AddReminderViewController>(editor->presentedViewController());
        driver.advance(1);
        return reminder;
    }
};

TEST_F(AddTextEditorTest, TextIsLimitedTo120Utf16UnitsAndAnOverlongEditIsRefusedWhole)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    enum class Edit { Type, Paste, Backspace };
    struct Case {
        const char* name;
        std::string start;
        Edit edit;
        std::string input;
        size_t expectedLength;
        bool addEnabled;
    };
    // Length is counted in UTF-16 units, and an edit that would pass 120 is refused whole rather
    // than cut. So 110 plus an 11-unit paste stays 110, and 119 plus the two-unit emoji stays 119.
    const Case cases[] = {
        { "keystroke to 120", repeated('a', 119), Edit::Type, "b", 120, true },
        { "keystroke to 121", repeated('a', 120), Edit::Type, "b", 120, true },
        { "paste to 120", repeated('a', 110), Edit::Paste, repeated('c', 10), 120, true },
        { "paste to 121 is not cut", repeated('a', 110), Edit::Paste, repeated('c', 11), 110, true },
        { "emoji to 120", repeated('a', 118), Edit::Type, emoji, 120, true },
        { "emoji to 121", repeated('a', 119), Edit::Type, emoji, 119, true },
        { "deleting the last character", "a", Edit::Backspace, "", 0, false },
        { "typing into an empty text", "", Edit::Type, "x", 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a fresh new task and closes it at the end.
        open(newTask(), false);
        ASSERT_TRUE(editor->tv_text()->isFirstResponder());
        // Add is disabled while the text is empty. The last two cases check that it turns off when
        // the only character is deleted and on when one is typed.
        EXPECT_FALSE(editor->btn_add()->isEnabled());
        if (!c.start.empty())
            driver.paste(c.start);
        const std::string before = editor->tv_text()->text();
        switch (c.edit) {
        case Edit::Type:
            driver.typeText(c.input);
            break;
        case Edit::Paste:
            driver.paste(c.input);
            break;
        case Edit::Backspace:
            driver.pressBackspace();
            break;
        }
        const std::string& text = editor->tv_text()->text();
        EXPECT_EQ(NSStringLength(text), c.expectedLength);
        // Where the edit was refused, the text must be unchanged byte for byte, not merely of the
        // same length.
        if (c.expectedLength == NSStringLength(before)) {
            EXPECT_EQ(text, before);
        }
        EXPECT_EQ(editor->btn_add()->isEnabled(), c.addEnabled);
        driver.tap(editor->btn_close());
        driver.advance(1);
    }
}

TEST_F(AddTextEditorTest, AnEditRangeReachingPastTheEndOrIntoACharacterIsRefused)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    struct Case {
        const char* name;
        NSRange range;
        std::string replacement;
        bool allowed;
    };
    // The text is "Ab" and the emoji: four UTF-16 units.
    const Case cases[] = {
        { "inside", { 1, 1 }, "", true },
        { "to the end", { 2, 2 }, "c", true },
        { "running past the end", { 2, 5 }, "c", false },
        { "starting at the end, one too long", { 4, 1 }, "", false },
        { "cutting the emoji in two", { 3, 1 }, "", false },
    };
    // Ranges are {location, length} in UTF-16 units of a four-unit text. {2, 2} ends exactly at 4
    // and covers the whole emoji, so it is allowed. {2, 5} ends at 7 and {4, 1} at 5, both past
    // the end. {3, 1} starts between the emoji's two units.
    open(newTask(), false);
    driver.typeText("Ab" + emoji);
    ASSERT_EQ(editor->tv_text()->text(), "Ab" + emoji);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The delegate check is called directly; it only answers, and the text stays as it was.
        EXPECT_EQ(editor->textViewShouldChangeTextInRange(editor->tv_text().get(), c.range, c.replacement), c.allowed);
        // Add stays enabled because the text is never emptied.
        EXPECT_TRUE(editor->btn_add()->isEnabled());
    }
    // Asking changes nothing: the text view edits only when allowed.
    EXPECT_EQ(editor->tv_text()->text(), "Ab" + emoji);
}

TEST_F(AddTextEditorTest, ConfirmingANewTaskWritesItsFieldsWithTimeAndModifiedTimeEqualAndReportsFinish)
{
    auto task = newTask();
    open(task, false);
    // A new task's due starts at 24 hours.
    EXPECT_EQ(editor->lb_duePopup()->text(), "24HR");
    driver.typeText("Buy milk");
    // One priority tap on a new task gives level 1.
    driver.tap(editor->btn_priority());
    // The 42 s wait shows that time is taken when Add fires, not when the editor opened.
    driver.advance(42);
    // Read before the tap, so the stored time should lie exactly kTapDuration later.
    const NSDate now = NSDate::date();
    driver.tap(editor->btn_add());

    // Exactly one delegate call, finish, with the same task object.
    ASSERT_EQ(delegate->calls, std::vector<std::string> { "finish" });
    EXPECT_EQ(delegate->tasks.front(), task);
    EXPECT_EQ(task->stringValue("content"), "Buy milk");
    EXPECT_EQ(task->intValue("due"), 24);
    EXPECT_EQ(task->intValue("priority"), 1);
    ASSERT_TRUE(task->dateValue("time"));
    EXPECT_TRUE(task->dateValue("time")->isEqualToDate(*task->dateValue("modifiedtime")));
    // The tap's 0.05 s lift is when the button fires.
    EXPECT_NEAR(task->dateValue("time")->timeIntervalSinceDate(now), TestDriver::kTapDuration, 1e-6);
    driver.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(AddTextEditorTest, ConfirmingAnEditChangesOnlyModifiedTimeOfTheTimesAndReportsUpdate)
{
    // Saved an hour before test start, with priority 2.
    auto task = storedTask({ .content = "Water the plants", .priority = 2 });
    open(task, true);
    EXPECT_EQ(editor->tv_text()->text(), "Water the plants");
    EXPECT_TRUE(editor->btn_add()->isEnabled());
    // Priority 2 shows the red image.
    EXPECT_EQ(imageName(editor->btn_priority()->imageForState(UIControlStateNormal)), "add_priority_red");
    // Typing appends at the end of the stored text.
    driver.typeText(" today");
    driver.advance(100);
    driver.tap(editor->btn_add());

    ASSERT_EQ(delegate->calls, std::vector<std::string> { "update" });
    EXPECT_EQ(task->stringValue("content"), "Water the plants today");
    EXPECT_EQ(task->intValue("priority"), 2);
    // time keeps its stored value, an hour before test start, while modifiedtime becomes the
    // moment Add fired, 100 s later.
    EXPECT_DOUBLE_EQ(task->dateValue("time")->timeIntervalSinceReferenceDate(), kTestStartTime - 3600);
    EXPECT_NEAR(task->dateValue("modifiedtime")->timeIntervalSinceNow(), 0, 1e-6);
    driver.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(AddTextEditorTest, EditingRestoresTheDueHorizonFromTheTableOrLeavesTheDialAtItsStart)
{
    struct Case {
        std::int64_t stored;
        std::optional<std::string> popup;
        double labelCentreX;
        std::string popupImage;
        double imageAlpha;
        float knobRate;
        std::int64_t confirmed;
    };
    // The knob rate is level / 7: 336 hours is level 4, 5040 level 6 and 0, LOCK, level 7. LOCK
    // moves the label to x 149 and shows its image. A due missing from the table, 96, leaves the
    // label unset and the dial at rate 0, and confirming stores 24.
    const Case cases[] = {
        { 336, "2 WEEKS", 136, "", 0, 4 / 7.0f, 336 },
        { 5040, "MONTH", 136, "", 0, 6 / 7.0f, 5040 },
        { 0, "LOCK", 149, "due_big_lock", 1, 1, 0 },
        // Not a horizon of the table: nothing is filled and 24 is stored.
        { 96, std::nullopt, 136, "", 0, 0, 24 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        auto task = storedTask({ .due = c.stored });
        open(task, true);
        EXPECT_EQ(editor->lb_duePopup()->text(), c.popup);
        if (c.popup) {
            EXPECT_DOUBLE_EQ(editor->lb_duePopup()->center().x, c.labelCentreX);
        }
        EXPECT_EQ(imageName(editor->iv_duePopup()->image()), c.popupImage);
        EXPECT_DOUBLE_EQ(editor->iv_duePopup()->alpha(), c.imageAlpha);
        EXPECT_FLOAT_EQ(editor->viewDue()->rate(), c.knobRate);
        // The popup waits for a finger on the dial.
        EXPECT_DOUBLE_EQ(editor->view_duePopup()->alpha(), 0);
        // Confirming at once shows which due the editor holds after opening.
        driver.tap(editor->btn_add());
        EXPECT_EQ(task->intValue("due"), c.confirmed);
        // Lets the editor dismiss before the next case opens another.
        driver.advance(1);
    }
}

TEST_F(AddTextEditorTest, DraggingTheDialShowsTheHorizonInThePopupAndTheReleasedLevelIsStored)
{
    auto task = newTask();
    open(task, false);
    driver.typeText("Renew passport");
    auto dial = editor->viewDue();
    const CGRect frame = TestDriver::screenFrame(*dial);
    const double y = CGRectGetMidY(frame);

    // A finger 2 pt inside the dial's left edge shows the popup at once, with the new task's 24HR.
    auto touch = driver.host().touchDown(CGPointMake(frame.origin.x + 2, y));
    driver.advance(0.05);
    EXPECT_DOUBLE_EQ(editor->view_duePopup()->alpha(), 1);
    EXPECT_EQ(editor->lb_duePopup()->text(), "24HR");
    // Drags in 4 pt steps of one 0.016 s frame each to 1 pt short of the right edge. That reaches
    // the last level, LOCK, where due is 0.
    for (double x = frame.origin.x; x <= CGRectGetMaxX(frame) - 1; x += 4) {
        driver.host().touchMove(touch, CGPointMake(x, y));
        driver.advance(0.016);
    }
    EXPECT_EQ(editor->lb_duePopup()->text(), "LOCK");
    EXPECT_EQ(imageName(editor->iv_duePopup()->image()), "due_big_lock");
    EXPECT_EQ(editor->due(), 0u);
    // Back to the fourth level, "WEEK", where the knob's centre stands 3/7 of the way.
    const double knob = UIImage::imageNamed(AddDueView::kKnobImage)->size().width;
    // The knob's centre travels over width - knob, so level 3 of 7 lies at origin + knob / 2 +
    // (width - knob) * 3 / 7.
    const double week = frame.origin.x + knob / 2 + (frame.size.width - knob) * 3 / 7;
    driver.host().touchMove(touch, CGPointMake(week, y));
    // Lifting there keeps WEEK and fades the popup within half a second; Add then stores 168
    // hours.
    driver.host().touchUp(touch, CGPointMake(week, y));
    driver.advance(0.5);
    EXPECT_EQ(editor->lb_duePopup()->text(), "WEEK");
    EXPECT_DOUBLE_EQ(editor->view_duePopup()->alpha(), 0);

    driver.tap(editor->btn_add());
    EXPECT_EQ(task->intValue("due"), 168);
}

TEST_F(AddTextEditorTest, ACancelledTouchOnTheDialLeavesThePopupShowing)
{
    open(newTask(), false);
    const CGRect frame = TestDriver::screenFrame(*editor->viewDue());
    auto touch = driver.host().touchDown(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    driver.advance(0.1);
    // Cancelled rather than lifted, which the test expects to leave the popup at alpha 1.
    driver.host().touchCancel(touch);
    driver.advance(1);
    EXPECT_DOUBLE_EQ(editor->view_duePopup()->alpha(), 1);
}

TEST_F(AddTextEditorTest, PriorityCyclesYellowRedNoneOnBothButtonStates)
{
    auto task = newTask();
    open(task, false);
    driver.typeText("Pay the bill");
    // From none, three taps go yellow, red, off. The highlighted image matches the normal one at
    // every step, and off stores priority 0.
    for (const char* expected : { "add_priority_yellow", "add_priority_red", "add_priority_off" }) {
        SCOPED_TRACE(expected);
        driver.tap(editor->btn_priority());
        EXPECT_EQ(imageName(editor->btn_priority()->imageForState(UIControlStateNormal)), expected);
        EXPECT_EQ(imageName(editor->btn_priority()->imageForState(UIControlStateHighlighted)), expected);
    }
    EXPECT_EQ(editor->priorityLevel(), 0);
    driver.tap(editor->btn_add());
    EXPECT_EQ(task->intValue("priority"), 0);
}

TEST_F(AddTextReminderTest, TheSelectedReminderButtonSwitchesTheReminderOffWithoutOpeningTheReminderEditor)
{
    // Stored with the reminder on and a daily repeat of 86400 s.
    auto task = storedTask({ .reminder = true, .reminderrepeat = 86400 });
    open(task, true);
    ASSERT_TRUE(editor->btn_reminder()->isSelected());
    EXPECT_EQ(imageName(editor->btn_reminder()->imageForState(UIControlStateSelected | UIControlStateHighlighted)),
        "add_text_reminder_on");
    // Tapping the selected button writes reminder off and repeat 0 at once and opens nothing, so
    // the text keeps focus.
    driver.tap(editor->btn_reminder());
    EXPECT_FALSE(editor->btn_reminder()->isSelected());
    EXPECT_EQ(task->boolValue("reminder"), false);
    EXPECT_EQ(task->intValue("reminderrepeat"), 0);
    driver.advance(1);
    EXPECT_EQ(editor->presentedViewController(), nullptr);
    EXPECT_TRUE(editor->tv_text()->isFirstResponder());
}

TEST_F(AddTextReminderTest, CancelAfterClosingTheReminderEditorRestoresTheReminderAsItWasOpened)
{
    // The stored reminder time, two hours after test start, that cancel must bring back.
    const NSDate reminderTime(kTestStartTime + 7200);
    auto task = storedTask({ .content = "Dentist", .reminder = true, .reminderrepeat = 604800, .reminderIn = 7200 });
    open(task, true);
    // The first tap turns the reminder off, so the second tap, on the unselected button, opens the
    // reminder editor.
    driver.tap(editor->btn_reminder()); // off
    auto reminder = openReminderEditor();
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->task(), task);
    EXPECT_EQ(reminder->presentingViewController(), editor);
    // The reminder editor runs at the text editor's 2.5 speed and hides the keyboard.
    EXPECT_DOUBLE_EQ(reminder->view()->layer()->speed(), 2.5);
    EXPECT_FALSE(UIKeyboard::sharedKeyboard()->isVisible());
    EXPECT_EQ(task->boolValue("reminder"), false);

    // Closing the reminder editor leaves the reminder off and returns focus to the text.
    driver.tap(reminder->btn_close());
    driver.advance(1);
    EXPECT_EQ(editor->presentedViewController(), nullptr);
    EXPECT_TRUE(editor->tv_text()->isFirstResponder());
    EXPECT_EQ(task->boolValue("reminder"), false);

    driver.typeText(" at noon");
    driver.tap(editor->btn_priority());
    // Cancelling puts reminder, repeat and time back as they were when the editor opened, although
    // they changed in between.
    driver.tap(editor->btn_close());
    ASSERT_EQ(delegate->calls, std::vector<std::string> { "cancel" });
    EXPECT_EQ(task->boolValue("reminder"), true);
    EXPECT_EQ(task->intValue("reminderrepeat"), 604800);
    EXPECT_TRUE(task->dateValue("remindertime")->isEqualToDate(reminderTime));
    // Text and priority are never written on cancel.
    EXPECT_EQ(task->stringValue("content"), "Dentist");
    EXPECT_EQ(task->intValue("priority"), 0);
    driver.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(AddTextReminderTest, CancelOfATaskThatHadNoReminderLeavesItOff)
{
    auto task = newTask();
    open(task, false);
    auto reminder = openReminderEditor();
    ASSERT_TRUE(reminder);
    // Switching on through a repeat toggle, then Done.
    driver.tap(reminder->btn_everyDay());
    // Done writes reminder on with the daily repeat at once, and the button follows.
    driver.tap(reminder->btn_done());
    driver.advance(1);
    EXPECT_EQ(task->boolValue("reminder"), true);
    EXPECT_EQ(task->intValue("reminderrepeat"), 86400);
    EXPECT_TRUE(editor->btn_reminder()->isSelected());
    EXPECT_TRUE(editor->tv_text()->isFirstResponder());

    // Cancel undoes that: the new task goes back to reminder off and has no content.
    driver.tap(editor->btn_close());
    EXPECT_EQ(delegate->calls, std::vector<std::string> { "cancel" });
    EXPECT_EQ(task->boolValue("reminder"), false);
    EXPECT_FALSE(task->stringValue("content"));
}

TEST_F(AddTextReminderTest, ReminderReportsSetTheFlagAndRepeatAndTheButtonFollowsTheFlag)
{
    struct Case {
        const char* name;
        bool save;
        long repeat;
        bool reminder;
        std::int64_t storedRepeat;
        bool selected;
    };
    // Saving stores the flag and the repeat as given; not saving clears both, and the button
    // follows the flag.
    const Case cases[] = {
        { "on, once", true, 0, true, 0, true },
        { "on, hourly", true, 3600, true, 3600, true },
        { "off", false, 0, false, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = newTask();
        open(task, false);
        auto reminder = openReminderEditor();
        ASSERT_TRUE(reminder);
        // Called directly as the reminder editor's report; afterwards the reminder editor is
        // expected to be dismissed.
        editor->updateReminder(reminder.get(), task, c.save, c.repeat);
        EXPECT_EQ(task->boolValue("reminder"), c.reminder);
        EXPECT_EQ(task->intValue("reminderrepeat"), c.storedRepeat);
        EXPECT_EQ(editor->btn_reminder()->isSelected(), c.selected);
        driver.advance(1);
        EXPECT_EQ(editor->presentedViewController(), nullptr);
        driver.tap(editor->btn_close());
        driver.advance(1);
    }
}

TEST_F(AddTextEditorTest, TheTextSitsBelowTheStatusBarAndAboveTheKeyboardInTheTaskFont)
{
    open(storedTask({}), true);
    ASSERT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());
    // The background fills from the 20 pt status bar to the top of the 216 pt keyboard on a 480 pt
    // screen, 244 pt in all.
    const CGRect frame = editor->view_bg()->frame();
    EXPECT_DOUBLE_EQ(frame.origin.y, 20);
    EXPECT_DOUBLE_EQ(frame.size.height, 480 - 20 - 216);
    EXPECT_LE(CGRectGetMaxY(TestDriver::screenFrame(*editor->viewDue())), 480 - 216);
    auto font = editor->tv_text()->font();
    ASSERT_TRUE(font);
    EXPECT_DOUBLE_EQ(font->pointSize(), 33);
    // Compared as pointers, so it must be the very font object the task font helper returns for 33
    // pt.
    EXPECT_EQ(font, Util::fontForTaskWithSize(33));
}

TEST_F(AddTextEditorTest, AllCapsCapitalisesWhatIsTypedButNotTheStoredText)
{
    struct Case {
        bool allCaps;
        const char* typed;
    };
    // In both cases the stored "buy milk" stays lowercase, so capitalisation touches only new
    // input.
    for (const Case& c : { Case { true, " AND SOAP" }, Case { false, " and soap" } }) {
        SCOPED_TRACE(c.allCaps);
        settings->setIsAllCaps(c.allCaps);
        open(storedTask({ .content = "buy milk" }), true);
        EXPECT_EQ(editor->tv_text()->autocapitalizationType(),
            c.allCaps ? UITextAutocapitalizationType::AllCharacters : UITextAutocapitalizationType::Sentences);
        driver.typeText(" and soap");
        EXPECT_EQ(editor->tv_text()->text(), std::string("buy milk") + c.typed);
        // Closing cancels, so nothing typed is stored.
        driver.tap(editor->btn_close());
        driver.advance(1);
    }
}

} // namespace

// Text that has scrolled so that the line shown first has its top just out
// of sight: that line is drawn whole, its accents above the view's edge, not
// cut to "E" and "U".
TEST_F(AddTextEditorTest, TheFirstLineShownIsDrawnWholeWhateverTheScrollOffset)
{
    open(newTask(), false);
    auto text = editor->tv_text();
    // Five lines, more than fit, so the text view scrolls.
    driver.typeText("\xC3\x89\xC3\x89\xC3\x89\xC3\x89\n\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\n"
                    "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\n\xC3\x89\xC3\x9C\xC3\x89\n\xC3\x9C\xC3\x9C");
    driver.advance(1);
    ASSERT_GT(text->contentOffset().y, 0) << "the text scrolled";
    const double line = text->font()->lineHeight();
    // The second line's top 4 points above the view's top edge.
    text->setContentOffset(CGPointMake(0, text->textContainerInset().top + line + 4));
    driver.settle();
    driver.saveScreenshot("text-editor-first-line-shown-whole");
    // The scan covers the 8 pt band just above the text view, between x 50 and 110, in half-point
    // steps.
    auto screen = driver.host().renderScreen(2);
    const CGRect frame = TestDriver::screenFrame(*text);
    int bright = 0;
    for (double y = frame.origin.y - 8; y < frame.origin.y; y += 0.5)
        for (double x = 50; x < 110; x += 0.5) {
            BitmapPixel p = BitmapTestAccess::pixelAtPoint(*screen, { x, y });
            // A pixel counts as bright when all three channels exceed 200; any bright pixel there
            // means marks of the second line were drawn past the top edge.
            bright += p.red > 200 && p.green > 200 && p.blue > 200;
        }
    EXPECT_GT(bright, 0) << "the umlauts of the first line shown";
}
