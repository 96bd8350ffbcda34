/*
 * Drives the reminder editor inside a launched application, presented over its main screen on a
 * new task. Each task's reminder fields come from a StoredReminder, with times given relative to
 * the moment of opening. A recording delegate keeps every update and close report. For an update
 * it also keeps the task's remindertime as read inside the callback, so a test can see what the
 * editor wrote before reporting. After each tap or wheel turn the helpers advance the driver so
 * animations finish before the assertions run. Parameterised suites cover Done outcomes and switch
 * touches; single tests cover opening, toggles, wheels, the dissolve, Close, and an editor with no
 * task, delegate or sound player.
 */
#include "EditorScreenTestSupport.h"

#include "Classes/Editors/AddReminderViewController.h"
#include "Platform/Foundation/NSCalendar.h"
#include "Platform/Foundation/NSProcessInfo.h"
#include "Platform/UIKit/UIDatePicker.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "support/UIKitTestAccess.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Records what the editor reports, and the task's `remindertime` at the
// moment of the report (the editor writes it before reporting).
class RecordingReminderDelegate : public AddReminderViewControllerDelegate {
public:
    // One report from the editor. reminderTime is read at report time, so later changes to the
    // task do not alter it.
    struct Update {
        AddReminderViewController* controller;
        std::shared_ptr<NSManagedObject> task;
        bool save;
        long repeat;
        std::optional<NSDate> reminderTime;
    };
    void updateReminder(AddReminderViewController* controller, const std::shared_ptr<NSManagedObject>& task, bool save,
        long repeatTime) override
    {
        // A null task records no time instead of being dereferenced.
        std::optional<NSDate> written = task ? task->dateValue("remindertime") : std::nullopt;
        updates.push_back({ controller, task, save, repeatTime, written });
    }
    void closeReminder(AddReminderViewController* controller) override { closes.push_back(controller); }

    // Reports in arrival order; tests check the size to prove that Done or Close reported exactly
    // once.
    std::vector<Update> updates;
    std::vector<AddReminderViewController*> closes;
};

// The default value (off, no time, no repeat) is the task with no reminder that several tests
// open.
struct StoredReminder {
    bool on = false;
    // Seconds from the moment the editor opens; unset leaves the field unset.
    std::optional<double> timeFromOpening;
    // Seconds stored in reminderrepeat. A toggle is selected only when this equals one of the
    // editor's intervals, so 1800 selects none.
    long repeat = 0;
};

} // namespace

// The whole application launched, its main screen presenting the reminder
// editor as a task row's reminder button would.
class ReminderEditorTest : public EditorScreenTest {
public:
    void TearDown() override
    {
        // The fixture's editor is dropped before the base tear-down runs.
        editor.reset();
        EditorScreenTest::TearDown();
    }

    void open(const StoredReminder& stored)
    {
        // Stored times and expected offsets are all measured from this instant. The opening tests
        // expect the picker's now to equal it exactly.
        openedAt = NSDate::date();
        // A globally unique id keeps each test's task separate from any other.
        task = addTask("TodayTask", NSProcessInfo::processInfo().globallyUniqueString(), [&](NSManagedObject& t) {
            t.setValue("reminder", stored.on);
            t.setValue("reminderrepeat", std::int64_t(stored.repeat));
            // With no offset an empty attribute is stored, so the task has no reminder time at all
            // rather than some date.
            if (stored.timeFromOpening)
                t.setValue("remindertime", NSDate(openedAt.timeIntervalSinceReferenceDate() + *stored.timeFromOpening));
            else
                t.setValue("remindertime", NSAttributeValue());
        });
        editor = std::make_shared<AddReminderViewController>();
        editor->setTask(task);
        editor->setDelegate(recorder);
        // The main screen plays the editor's effect sounds, which is how sounds() and
        // playedEffectSounds() observe them.
        editor->setSoundPlayer(mainScreen());
        // Speeds up the editor's layer animations so the short advances after each step let them
        // finish.
        editor->view()->layer()->setSpeed(2.5);
        present(editor);
    }

    // Tap on the switch at x (in the switch), on its middle line.
    void tapSwitchAt(double x)
    {
        // x is in points from the switch's left edge. In these tests 20 and 10 are its left side,
        // 90 its right, and 52.5 the split where nothing flips.
        CGRect frame = TestDriver::screenFrame(*editor->reminderSwitchView());
        driver.tapAt(CGPointMake(frame.origin.x + x, CGRectGetMidY(frame)));
        // Half a second lets the switch move and any dissolve end before the caller checks.
        driver.advance(0.5);
    }
    void tap(const std::shared_ptr<UIView>& view)
    {
        driver.tap(view);
        driver.advance(0.5);
    }
    // Which toggles are selected, in the order hour, day, week, month.
    std::vector<bool> selection() const
    {
        // The order matches the expected vectors, e.g. {false, true, false, false} means only the
        // day toggle.
        return { editor->btn_everyHour()->isSelected(), editor->btn_everyDay()->isSelected(),
            editor->btn_everyWeek()->isSelected(), editor->btn_everyMonth()->isSelected() };
    }
    std::vector<std::string> sounds() const
    {
        std::vector<std::string> names;
        // Keeps only the names, in play order; volumes are checked on playedEffectSounds()
        // directly.
        for (auto& sound : playedEffectSounds())
            names.push_back(sound.name);
        return names;
    }
    // Turns the hour wheel on by one row with a tap under the band.
    void tapNextHour()
    {
        auto picker = editor->datePicker();
        CGRect screen = TestDriver::screenFrame(*picker);
        // Taps in column 1, one row height below the centre of the selection band, which brings
        // the next row into the band. Done then writes 3600 seconds from opening.
        driver.tapAt(CGPointMake(screen.origin.x + CGRectGetMidX(UIDatePickerTestAccess::rectForComponent(*picker, 1)),
            screen.origin.y + CGRectGetMidY(UIDatePickerTestAccess::selectionBandRect(*picker))
                + UIDatePicker::kRowHeight));
        // A full second lets the wheel settle and the labels update.
        driver.advance(1);
    }

    // A fresh recorder for each test, so updates and closes start empty.
    std::shared_ptr<RecordingReminderDelegate> recorder = std::make_shared<RecordingReminderDelegate>();
    std::shared_ptr<AddReminderViewController> editor;
    std::shared_ptr<NSManagedObject> task;
    NSDate openedAt;
};

// ---- Done ------------------------------------------------------------------------

struct DoneCase {
    const char* name;
    StoredReminder stored;
    // What the user does before Done.
    std::function<void(ReminderEditorTest&)> act;
    bool save;
    // The repeat reported to the delegate, which is 0 whenever the switch ends off.
    long repeat;
    // The `remindertime` written, in seconds from the opening.
    double writtenFromOpening;
};

// Runs the Done test once for each DoneCase, using the fixture's open and tap helpers.
class ReminderEditorDoneTest : public ReminderEditorTest, public testing::WithParamInterface<DoneCase> { };

// After the case's action, Done must give exactly one update naming this editor and task, with the
// expected save flag and repeat, and with remindertime already written.
TEST_P(ReminderEditorDoneTest, ReportsTheSwitchAndRepeatAndWritesThePickedTime)
{
    const DoneCase& c = GetParam();
    open(c.stored);
    if (c.act)
        c.act(*this);
    tap(editor->btn_done());

    ASSERT_EQ(recorder->updates.size(), 1u);
    const auto& update = recorder->updates.front();
    EXPECT_EQ(update.controller, editor.get());
    EXPECT_EQ(update.task, task);
    EXPECT_EQ(update.save, c.save);
    EXPECT_EQ(update.repeat, c.repeat);
    ASSERT_TRUE(update.reminderTime);
    EXPECT_DOUBLE_EQ(update.reminderTime->timeIntervalSinceDate(openedAt), c.writtenFromOpening);
    // The on flag and the repeat are the receiver's to store.
    EXPECT_EQ(task->boolValue("reminder"), c.stored.on);
    EXPECT_EQ(task->intValue("reminderrepeat"), c.stored.repeat);
    // The receiver dismisses the editor, never the editor itself.
    EXPECT_EQ(mainScreen()->presentedViewController(), editor);
}

// In these cases save is true only when the switch ends on and either the time is still ahead or a
// toggle is selected. WeekToggleOnAPastTime at -3600 saves with 604800, while
// PastTimeWithoutToggle at -600 does not save. An off reminder writes the opening moment, not its
// stored time: OffWithADailyRepeatStoredUntouched stored 7200 but writes 0.
INSTANTIATE_TEST_SUITE_P(Cases, ReminderEditorDoneTest,
    testing::Values(
        // The picked time, the moment of opening, has passed by the time
        // Done is pressed.
        DoneCase { "NoReminderSwitchedOnAndDoneAtOnce", {}, [](ReminderEditorTest& t) { t.tapSwitchAt(90); }, false,
            0, 0 },
        DoneCase { "WeekToggleOnAPastTime", { true, -3600, 0 },
            [](ReminderEditorTest& t) { t.tap(t.editor->btn_everyWeek()); }, true, 604800, -3600 },
        DoneCase { "OffWithADailyRepeatStoredUntouched", { false, 7200, 86400 }, nullptr, false, 0, 0 },
        DoneCase { "PastTimeWithoutToggle", { true, -600, 0 }, nullptr, false, 0, -600 },
        DoneCase { "FutureTimeOnce", { true, 3600, 0 }, nullptr, true, 0, 3600 },
        DoneCase { "FutureTimeMonthly", { true, 7200, 2592000 }, nullptr, true, 2592000, 7200 },
        DoneCase { "OnlyTheWheelMoved", {}, [](ReminderEditorTest& t) { t.tapNextHour(); }, true, 0, 3600 },
        DoneCase { "SwitchedOffWithAnHourlyRepeat", { true, 3600, 3600 },
            [](ReminderEditorTest& t) { t.tapSwitchAt(20); }, false, 0, 3600 },
        DoneCase { "PastTimeWithTheDayToggleAgainDeselected", { true, -60, 86400 },
            [](ReminderEditorTest& t) { t.tap(t.editor->btn_everyDay()); }, false, 0, -60 }),
    [](const testing::TestParamInfo<DoneCase>& info) { return std::string(info.param.name); });

// ---- Opening -----------------------------------------------------------------------

TEST_F(ReminderEditorTest, ATaskWithoutAReminderOpensOnNowWithNowAsTheMinimumAndTheSwitchOff)
{
    // The stored 5400 s is ignored because the reminder is off, so the picker opens on the opening
    // moment and also takes it as its minimum.
    open({ false, 5400, 0 });
    auto picker = editor->datePicker();
    EXPECT_EQ(picker->datePickerMode(), UIDatePickerMode::DateAndTime);
    EXPECT_EQ(picker->minuteInterval(), 1);
    EXPECT_EQ(picker->date(), openedAt);
    EXPECT_EQ(picker->minimumDate(), openedAt);
    EXPECT_FALSE(editor->reminderSwitchView()->on());
    EXPECT_EQ(selection(), std::vector<bool>(4, false));
    // 09:00 in the pinned time zone.
    EXPECT_EQ(editor->lb_date()->text(), "2025.06.02");
    EXPECT_EQ(editor->lb_time()->text(), "09:00 AM");
    EXPECT_TRUE(driver.isVisible(*picker));

    // Below the status bar, over the rest of the screen.
    EXPECT_EQ(editor->view()->frame(), CGRectMake(0, 20, 320, 460));
    // The background keeps its bottom 140 points fixed when stretched.
    EXPECT_EQ(editor->iv_bg()->image()->capInsets(), UIEdgeInsetsMake(0, 0, 140, 0));
    for (auto& view : { std::static_pointer_cast<UIView>(editor->reminderSwitchView()),
             std::static_pointer_cast<UIView>(editor->btn_everyMonth()),
             std::static_pointer_cast<UIView>(editor->btn_done()) })
    {
        CGRect frame = TestDriver::screenFrame(*view);
        // A view lies wholly within the editor's frame only when its intersection with that frame
        // equals the view itself. The tree dump helps when it does not.
        EXPECT_EQ(CGRectIntersection(CGRectMake(0, 20, 320, 460), frame), frame) << driver.dumpViewTree();
    }
}

TEST_F(ReminderEditorTest, AStoredReminderShowsItsTimeEvenWhenPastWithoutAMinimumAndItsRepeat)
{
    // Two days and half an hour before opening. The past time is still shown because no minimum is
    // set, and the weekly repeat selects the week toggle.
    open({ true, -2 * 86400 - 1800, 604800 });
    auto picker = editor->datePicker();
    EXPECT_DOUBLE_EQ(picker->date().timeIntervalSinceDate(openedAt), -2 * 86400 - 1800);
    EXPECT_FALSE(picker->minimumDate());
    EXPECT_TRUE(editor->reminderSwitchView()->on());
    EXPECT_EQ(selection(), (std::vector<bool> { false, false, true, false }));
    EXPECT_EQ(editor->lb_date()->text(), "2025.05.31");
    EXPECT_EQ(editor->lb_time()->text(), "08:30 AM");
    // The selected toggle shows its "on" picture, also while pressed.
    auto week = editor->btn_everyWeek();
    EXPECT_EQ(week->currentImage()->name(), "reminder_week_btn_on");
    EXPECT_EQ(week->imageForState(UIControlStateSelected | UIControlStateHighlighted)->name(), "reminder_week_btn_on");
    EXPECT_EQ(editor->btn_everyDay()->imageForState(UIControlStateSelected | UIControlStateHighlighted)->name(),
        "reminder_day_btn_on");
}

TEST_F(ReminderEditorTest, AReminderOnWithoutATimeOpensOnNowWithTheSwitchOn)
{
    // On but with no time: the picker falls back to the opening moment while the switch follows
    // the stored flag.
    open({ true, std::nullopt, 0 });
    ASSERT_FALSE(task->dateValue("remindertime"));
    auto picker = editor->datePicker();
    EXPECT_EQ(picker->date(), openedAt);
    EXPECT_TRUE(editor->reminderSwitchView()->on());
    EXPECT_EQ(editor->lb_date()->text(), "2025.06.02");
    EXPECT_EQ(editor->lb_time()->text(), "09:00 AM");
}

TEST_F(ReminderEditorTest, ARepeatOutsideTheTableSelectsNoToggle)
{
    // 1800 matches no toggle, so none is selected. Done still saves because the time is an hour
    // ahead, and it reports repeat 0.
    open({ true, 3600, 1800 });
    EXPECT_EQ(selection(), std::vector<bool>(4, false));
    tap(editor->btn_done());
    ASSERT_EQ(recorder->updates.size(), 1u);
    EXPECT_TRUE(recorder->updates[0].save);
    EXPECT_EQ(recorder->updates[0].repeat, 0);
}

// ---- Switch, toggles, wheels ---------------------------------------------------------

struct SwitchTouchCase {
    const char* name;
    bool on;
    double x;
    // The switch state expected after the touch.
    bool turnsTo;
};

class ReminderSwitchTouchTest : public ReminderEditorTest, public testing::WithParamInterface<SwitchTouchCase> { };

TEST_P(ReminderSwitchTouchTest, OnlyATouchOnTheFarSideFlipsItAndOnlyAFlipSounds)
{
    const SwitchTouchCase& c = GetParam();
    // An on reminder also stores a daily repeat, so the test can see whether turning it off clears
    // the day toggle.
    open({ c.on, 3600, c.on ? 86400 : 0 });
    ASSERT_EQ(editor->reminderSwitchView()->on(), c.on);
    tapSwitchAt(c.x);
    const bool changed = c.turnsTo != c.on;
    EXPECT_EQ(editor->reminderSwitchView()->on(), c.turnsTo);
    EXPECT_EQ(sounds(), changed ? std::vector<std::string> { "reminder_on_off" } : std::vector<std::string> {});
    if (c.on) {
        // Turning off takes the repeat with it; a touch that changes nothing
        // leaves it.
        EXPECT_EQ(editor->btn_everyDay()->isSelected(), !changed);
    }
    // A touch that changes nothing plays no sound, so there is no last sound to check.
    if (!changed)
        return;
    const auto& played = playedEffectSounds();
    EXPECT_DOUBLE_EQ(played.back().volume, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReminderSwitchTouchTest,
    testing::Values(SwitchTouchCase { "OnLeft", true, 20, false }, SwitchTouchCase { "OnSplit", true, 52.5, true },
        SwitchTouchCase { "OnRight", true, 90, true }, SwitchTouchCase { "OffLeft", false, 20, false },
        SwitchTouchCase { "OffSplit", false, 52.5, false }, SwitchTouchCase { "OffRight", false, 90, true }),
    [](const testing::TestParamInfo<SwitchTouchCase>& info) { return std::string(info.param.name); });

TEST_F(ReminderEditorTest, TogglesSwitchTheReminderOnKeepOneSelectedAndSwitchingOffClearsThem)
{
    open({});
    ASSERT_FALSE(editor->reminderSwitchView()->on());

    // Selecting a toggle while the switch is off turns it on.
    tap(editor->btn_everyDay());
    EXPECT_EQ(selection(), (std::vector<bool> { false, true, false, false }));
    EXPECT_TRUE(editor->reminderSwitchView()->on());
    EXPECT_EQ(editor->btn_everyDay()->currentImage()->name(), "reminder_day_btn_on");

    // Toggles are exclusive: choosing month deselects day.
    tap(editor->btn_everyMonth());
    EXPECT_EQ(selection(), (std::vector<bool> { false, false, false, true }));

    // The selected one again: none is selected, the switch stays on.
    tap(editor->btn_everyMonth());
    EXPECT_EQ(selection(), std::vector<bool>(4, false));
    EXPECT_TRUE(editor->reminderSwitchView()->on());

    tap(editor->btn_everyHour());
    // The hour toggle is selected first so the test can see that switching off clears it.
    tapSwitchAt(10);
    EXPECT_FALSE(editor->reminderSwitchView()->on());
    EXPECT_EQ(selection(), std::vector<bool>(4, false));

    // Every toggle press sounds, whatever it changes; the switch once.
    EXPECT_EQ(sounds(), (std::vector<std::string> { "select_hour_day", "select_hour_day", "select_hour_day",
                            "select_hour_day", "reminder_on_off" }));
    // All effect sounds in this test play at 0.1 volume; the first toggle press is checked here.
    EXPECT_DOUBLE_EQ(playedEffectSounds().front().volume, 0.1);
}

TEST_F(ReminderEditorTest, TurningTheWheelsSwitchesOnAndEchoesTheDateAndTime)
{
    open({});
    // Moving a wheel while the switch is off turns it on.
    tapNextHour();
    EXPECT_TRUE(editor->reminderSwitchView()->on());
    EXPECT_EQ(editor->lb_time()->text(), "10:00 AM");

    // Switched off, then the date turned again: on once more.
    tapSwitchAt(10);
    ASSERT_FALSE(editor->reminderSwitchView()->on());
    auto picker = editor->datePicker();
    CGRect screen = TestDriver::screenFrame(*picker);
    const double band = screen.origin.y + CGRectGetMidY(UIDatePickerTestAccess::selectionBandRect(*picker));
    const double dayX = screen.origin.x + CGRectGetMidX(UIDatePickerTestAccess::rectForComponent(*picker, 0));
    // Drags the day column up by one row and repeats the last point so the finger rests before
    // lifting. The date label then moves on one day and the time stays as it was.
    driver.dragAlong({ { dayX, band }, { dayX, band - UIDatePicker::kRowHeight },
                         { dayX, band - UIDatePicker::kRowHeight } },
        0.6);
    driver.advance(1);
    EXPECT_TRUE(editor->reminderSwitchView()->on());
    EXPECT_EQ(editor->lb_date()->text(), "2025.06.03");
    EXPECT_EQ(editor->lb_time()->text(), "10:00 AM");
    // The wheels make no sound.
    EXPECT_EQ(sounds(), std::vector<std::string> { "reminder_on_off" });
}

// Uses driver.tap without advancing, so the second tap lands while the first change is still
// dissolving.
TEST_F(ReminderEditorTest, ChangesShowThroughACrossDissolveThatLetsTouchesThrough)
{
    open({});
    const size_t before = editor->view()->layer()->sublayers().size();
    driver.tap(editor->btn_everyWeek());
    // The old picture lies over the view while it fades.
    EXPECT_EQ(editor->view()->layer()->sublayers().size(), before + 1);
    EXPECT_TRUE(editor->btn_everyWeek()->isSelected());
    // The overlay does not block this tap: the hour toggle beneath it still receives it and
    // replaces the week selection.
    driver.tap(editor->btn_everyHour());
    EXPECT_TRUE(editor->btn_everyHour()->isSelected());
    EXPECT_FALSE(editor->btn_everyWeek()->isSelected());
    // Once the fade ends the extra layer is removed and the count returns to its starting value.
    driver.advance(1);
    EXPECT_EQ(editor->view()->layer()->sublayers().size(), before);
}

// ---- Close, and the editor on its own ------------------------------------------------

TEST_F(ReminderEditorTest, CloseReportsAndLeavesTheTaskAsItWas)
{
    open({ true, 3600, 86400 });
    // Changes a toggle and the hour wheel before Close, to show that none of it reaches the task.
    tap(editor->btn_everyWeek());
    tapNextHour();
    tap(editor->btn_close());
    ASSERT_EQ(recorder->closes.size(), 1u);
    EXPECT_EQ(recorder->closes.front(), editor.get());
    EXPECT_TRUE(recorder->updates.empty());
    EXPECT_EQ(task->boolValue("reminder"), true);
    EXPECT_EQ(task->intValue("reminderrepeat"), 86400);
    EXPECT_DOUBLE_EQ(task->dateValue("remindertime")->timeIntervalSinceDate(openedAt), 3600);
    // Close leaves no unsaved change on the task, and the receiver, not the editor, dismisses the
    // editor.
    EXPECT_FALSE(task->hasChanges());
    EXPECT_EQ(mainScreen()->presentedViewController(), editor);
}

// No task, delegate or sound player is set. Toggles and the switch still work, Done and Close
// complete without a task, and the editor still holds none afterwards.
TEST(ReminderEditorAlone, WorksWithoutAMainScreenOrADelegateAndPlaysNothing)
{
    TestDriver driver;
    auto editor = std::make_shared<AddReminderViewController>();
    driver.launchWithRootViewController(editor);
    driver.settle();
    driver.tap(editor->btn_everyDay());
    driver.advance(0.5);
    EXPECT_TRUE(editor->btn_everyDay()->isSelected());
    EXPECT_TRUE(editor->reminderSwitchView()->on());
    CGRect frame = TestDriver::screenFrame(*editor->reminderSwitchView());
    driver.tapAt(CGPointMake(frame.origin.x + 10, CGRectGetMidY(frame)));
    driver.advance(0.5);
    EXPECT_FALSE(editor->reminderSwitchView()->on());
    EXPECT_FALSE(editor->btn_everyDay()->isSelected());
    driver.tap(editor->btn_done());
    driver.tap(editor->btn_close());
    driver.advance(0.5);
    EXPECT_FALSE(editor->task());
}
