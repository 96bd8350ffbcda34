/*
 * Tests of TaskTableViewCell, the row that shows one task. They cover its card layout, text
 * wrapping and indicators, the background it picks from priority and lock, its swipe panels with
 * their buttons and staggered fade, the delegate call each button makes, and the hold and change
 * flashes. Each TEST_F builds tasks with makeTask and shows them with showRow. It then swipes,
 * taps by accessibility label or calls a handler directly, and reads the row's subviews and the
 * recording delegate. The FixedLabel offset and the pixel checks of the padlock and the clipped
 * second line compare rendered bitmaps, using clearlyDifferentPixels to diff two places of one
 * render.
 */
#include "TaskRowTestSupport.h"

#include "Classes/Core/ResourceMgr.h"
#include "Classes/MainScreen/FixedLabel.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "support/AppTestAccess.h"
#include "support/RenderTestAccess.h"

#include <cstdlib>

namespace {

// Long enough to wrap to 6 lines in the 126-point text column and to 7 in the 110-point column
// beside an attachment button.
const char* const kLongText = "Pick up the dry cleaning, then call the garage about the brakes and book the dentist";

// EXPECT_EQ on these shared pointers compares identity, so a match means the row shows this very
// cached image object.
std::shared_ptr<UIImage> cached(const char* name) { return ResourceMgr::shareInstance()->imageNamed(name); }

// Labels of the unhidden buttons in list order. Hidden ones, such as the lock on an Unsolved row,
// are skipped here although they stay in the list.
std::vector<std::string> visibleButtonLabels(const TaskTableViewCell::Buttons& buttons)
{
    std::vector<std::string> labels;
    for (auto& button : buttons)
        if (!button->isHidden())
            labels.push_back(*button->accessibilityLabel());
    return labels;
}

// A freshly built row, before any task or frame: no panel, the default card at 5,6 sized 150x34, a
// 12-point rounded clipping mask, a hidden stretch arrow, and no panel views created yet.
TEST_F(TaskRowTest, CardViewsAtCreation)
{
    auto cell = TaskTableViewCell::initWithStyle(UITableViewCellStyle::Default, TaskTableViewCell::kReuseIdentifier);
    EXPECT_EQ(cell->mode(), TaskTableViewCell::ModeNone);
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
    EXPECT_EQ(cell->ivBg()->frame(), CGRectMake(5, 6, 150, 34));
    EXPECT_EQ(cell->ivBg()->image(), cached("t1_task_default"));
    EXPECT_EQ(cell->viewMask()->frame(), CGRectMake(0, 0, 150, 34));
    EXPECT_TRUE(cell->viewMask()->clipsToBounds());
    EXPECT_EQ(cell->viewMask()->layer()->cornerRadius(), 12);
    EXPECT_EQ(cell->ivNoteIndicator()->frame().origin, CGPointMake(110, 0.5));
    EXPECT_EQ(cell->ivReminderImage()->frame().origin, CGPointMake(142.5, 7.5));
    EXPECT_EQ(cell->ivStretchDn()->center(), CGPointMake(80, 42));
    EXPECT_TRUE(cell->ivStretchDn()->isHidden());
    EXPECT_FALSE(cell->ivLeftSwipe());
    EXPECT_FALSE(cell->viewRightBg());

    // Taller rows keep the arrow 2 points above the bottom and stretch the card.
    cell->setFrame(CGRectMake(0, 0, 320, 100));
    // With a row height of 100 the arrow centre is 100 - 2 = 98, and card and content both grow to
    // 90.
    EXPECT_EQ(cell->ivStretchDn()->center().y, 98);
    EXPECT_EQ(cell->ivBg()->frame().size.height, 90);
    EXPECT_EQ(cell->viewContent()->frame().size.height, 90);
}

TEST_F(TaskRowTest, TextIndicatorsAndAttachmentButtonFollowTheTask)
{
    // The task font (Futura-CondensedMedium 18) sets a line of 21 points. The
    // text column is 126 points wide, 110 beside an attachment button; the
    // long text wraps character by character into 6 and 7 lines there.
    const double kLine = 21;
    struct Case {
        const char* name;
        std::string content;
        bool expanded;
        const char* attachmentKey; // nullptr: none
        const char* attachmentImage;
        bool note;
        bool reminder;
        int lines;
    };
    const Case cases[] = {
        { "one line", "Milk", false, nullptr, nullptr, false, false, 1 },
        { "long collapsed", kLongText, false, nullptr, nullptr, true, false, 6 },
        { "long expanded", kLongText, true, nullptr, nullptr, false, true, 6 },
        { "photo", kLongText, false, "image", "t1_task_icon_photo", false, false, 7 },
        { "voice", "Memo", false, "sound", "t1_task_icon_voice", false, false, 1 },
        { "place", "Meet", false, "map", "t1_task_icon_location", false, false, 1 },
        { "drawing", "Sketch", true, "drawing", "t1_task_icon_drawing", false, false, 1 },
        // A colour emoji's line is taller than a line of letters, but it is
        // still one line: no arrow.
        { "one line with an emoji", "Cake \U0001F382", false, nullptr, nullptr, false, false, 1 },
        { "an emoji in a long text", std::string("\U0001F382 ") + kLongText, false, nullptr, nullptr, false, false, 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = makeTask("TodayTask", c.name);
        task->setValue("content", c.content);
        task->setValue("expanded", c.expanded ? 1 : 0);
        if (c.attachmentKey)
            task->setValue(c.attachmentKey, "attachment-guid");
        task->setValue("note", c.note ? "a note" : "");
        task->setValue("reminder", c.reminder);
        auto cell = showRow(task);

        // The attachment button takes 16 points of the column, 126 down to 110.
        const double width = c.attachmentKey ? 110 : 126;
        const bool emoji = c.content.find("\U0001F382") != std::string::npos;
        EXPECT_EQ(cell->viewText()->text(), c.content);
        CGRect text = cell->viewText()->frame();
        EXPECT_EQ(text.origin, CGPointZero);
        EXPECT_GT(text.size.width, 0);
        EXPECT_LE(text.size.width, width);
        if (c.lines > 1) {
            // A wrapped text must come within 20 points of the column width, showing that it fills
            // each line rather than breaking early.
            EXPECT_GT(text.size.width, width - 20) << "wrapped lines fill the column";
        }
        // An emoji's line may be a few points taller.
        if (emoji) {
            // Emoji text is only bounded, from lines*21 up to 10 points more, and its lineCount is
            // not checked; letter-only text must be exactly lines*21, e.g. 6*21 = 126 for the long
            // collapsed case.
            EXPECT_GE(text.size.height, c.lines * kLine);
            EXPECT_LT(text.size.height, c.lines * kLine + 10);
        } else {
            EXPECT_EQ(text.size.height, c.lines * kLine);
            EXPECT_DOUBLE_EQ(cell->lineCount(), c.lines);
        }

        const bool multiLine = c.lines > 1;
        // The clip shows one 21-point line when collapsed and the whole text when expanded, 12
        // points in and centred: y = (contentHeight - clipHeight) / 2.
        double clipHeight = c.expanded ? text.size.height : kLine;
        double contentHeight = cell->viewContent()->bounds().size.height;
        EXPECT_EQ(cell->viewTextClip()->frame(), CGRectMake(12, (contentHeight - clipHeight) / 2, width, clipHeight));
        // The stretch arrow shows only for a collapsed text of more than one line: "long
        // collapsed" shows it, while "long expanded" and "one line" do not.
        EXPECT_EQ(cell->ivStretchDn()->isHidden(), !(multiLine && !c.expanded));
        EXPECT_EQ(cell->ivNoteIndicator()->isHidden(), !c.note);
        EXPECT_EQ(cell->ivReminderImage()->isHidden(), !c.reminder);

        if (c.attachmentKey) {
            auto image = UIImage::imageNamed(c.attachmentImage);
            ASSERT_TRUE(image);
            EXPECT_FALSE(cell->btnFunction()->isHidden());
            EXPECT_EQ(cell->btnFunction()->imageForState(UIControlStateNormal), image);
            EXPECT_EQ(cell->btnFunction()->imageForState(UIControlStateHighlighted),
                UIImage::imageNamed(std::string(c.attachmentImage) + "_over"));
            bool photo = std::string(c.attachmentKey) == "image";
            CGSize size = image->size();
            // The button sits at the card's right edge, 150, less its width and an inset: 1.5 in
            // and 1 down for a photo, 3.5 in and 1.5 down for the other kinds.
            EXPECT_EQ(cell->btnFunction()->frame(),
                CGRectMake(150 - size.width - (photo ? 1.5 : 3.5), photo ? 1 : 1.5, size.width, size.height));
        } else {
            EXPECT_TRUE(cell->btnFunction()->isHidden());
        }
        // Removed so that the next case's row, shown at the same y, is alone in the window.
        cell->removeFromSuperview();
    }
}

// When several attachment keys are set, typeOfTask reports one kind, ranked Photo, Voice, Place,
// Drawing. Each case sets the expected kind's key plus only lower-ranked ones.
TEST_F(TaskRowTest, AttachmentKindPrefersPhotoThenVoicePlaceDrawing)
{
    struct Case {
        std::vector<const char*> set;
        AttachmentKind kind;
    };
    const Case cases[] = {
        { {}, AttachmentKind::None },
        { { "drawing" }, AttachmentKind::Drawing },
        { { "map", "drawing" }, AttachmentKind::Place },
        { { "sound", "map" }, AttachmentKind::Voice },
        { { "image", "sound", "map", "drawing" }, AttachmentKind::Photo },
    };
    for (const Case& c : cases) {
        auto task = makeTask("UnsolvedTask", "kind");
        for (const char* key : c.set)
            task->setValue(key, "g");
        EXPECT_EQ(TaskTableViewCell::typeOfTask(*task), c.kind);
    }
    // A missing string counts as empty.
    auto bare = context->insertNewObjectForEntityForName("DoneTask");
    EXPECT_EQ(TaskTableViewCell::typeOfTask(*bare), AttachmentKind::None);
}

// The card image follows priority 0, 1 or 2 (plain, yellow, red), and, for a TodayTask only, due 0
// picks the locked variant.
TEST_F(TaskRowTest, BackgroundByPriorityAndLock)
{
    struct Case {
        const char* entity;
        int priority;
        int due;
        const char* image;
    };
    const Case cases[] = {
        { "TodayTask", 0, 24, "t1_task_default" },
        { "TodayTask", 1, 24, "t1_task_default_yellow" },
        { "TodayTask", 2, 48, "t1_task_default_red" },
        { "TodayTask", 0, 0, "t1_task_locked" },
        { "TodayTask", 1, 0, "t1_task_locked_yellow" },
        { "TodayTask", 2, 0, "t1_task_locked_red" },
        // Only a Today task can be locked.
        { "UnsolvedTask", 2, 0, "t1_task_default_red" },
        { "DoneTask", 1, 0, "t1_task_default_yellow" },
        // A damaged or foreign store's priority outside 0-2 shows as none.
        { "TodayTask", 3, 24, "t1_task_default" },
        { "TodayTask", -1, 0, "t1_task_locked" },
        { "UnsolvedTask", 1000, 24, "t1_task_default" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entity) + " " + std::to_string(c.priority) + " " + c.image);
        auto cell = showRow(makeTask(c.entity, "bg", c.priority, c.due));
        EXPECT_EQ(cell->ivBg()->image(), cached(c.image));
        cell->removeFromSuperview();
    }
}

// Each panel is 150 points wide and shifts the content by as much: to x -150 for the left panel
// and +150 for the right one.
TEST_F(TaskRowTest, SwipesOpenThePanelsWithTheirButtons)
{
    auto today = showRow(makeTask("TodayTask", "today"), 60);
    auto unsolved = showRow(makeTask("UnsolvedTask", "unsolved"), 160);

    swipeRow(today, true);
    ASSERT_EQ(today->mode(), TaskTableViewCell::ModeLeft);
    ASSERT_TRUE(today->ivLeftSwipe());
    CGSize card = today->viewMask()->bounds().size;
    EXPECT_EQ(today->ivLeftSwipe()->frame(), CGRectMake(0, 0, 150, card.height));
    EXPECT_EQ(today->ivLeftSwipe()->image(), cached("t1_task_inside_black"));
    EXPECT_EQ(today->viewContent()->frame().origin.x, -150);
    EXPECT_FALSE(today->viewLeftBg()->isHidden());
    EXPECT_EQ(visibleButtonLabels(today->buttonsLeftSwipe()),
        (std::vector<std::string> { "Lock", "Reminder", "Delete" }));
    for (auto& button : today->buttonsLeftSwipe()) {
        // Once the one-second swipe has run, every button is fully shown and centred vertically in
        // the card.
        EXPECT_EQ(button->alpha(), 1);
        EXPECT_EQ(button->frame().origin.y, (card.height - button->frame().size.height) / 2);
    }
    // The alternative list of Unsolved buttons is built on a Today row too, with four entries.
    EXPECT_EQ(today->buttonsLeftSwipeUnsolved().size(), 4u);

    swipeRow(unsolved, true);
    ASSERT_EQ(unsolved->mode(), TaskTableViewCell::ModeLeft);
    EXPECT_EQ(visibleButtonLabels(unsolved->buttonsLeftSwipe()),
        (std::vector<std::string> { "Back to Today", "Reminder", "Delete" }));
    // The hidden lock keeps its place in the fade order.
    EXPECT_EQ(unsolved->buttonsLeftSwipe().size(), 4u);
    // The lock is second in the list, between Back to Today and Reminder, although it is hidden on
    // this row.
    EXPECT_EQ(unsolved->buttonsLeftSwipe()[1]->tag(), TaskTableViewCell::kTagLock);

    auto right = showRow(makeTask("TodayTask", "right"), 260);
    swipeRow(right, false);
    ASSERT_EQ(right->mode(), TaskTableViewCell::ModeRight);
    EXPECT_EQ(right->ivRightSwipe()->frame(), CGRectMake(0, 0, 150, card.height));
    EXPECT_EQ(right->viewContent()->frame().origin.x, 150);
    EXPECT_EQ(visibleButtonLabels(right->buttonsRightSwipe()),
        (std::vector<std::string> { "Yellow priority", "Red priority", "Done" }));
    std::vector<double> xs;
    for (auto& button : right->buttonsRightSwipe())
        xs.push_back(button->frame().origin.x);
    // The right panel's buttons are spaced 46.5 points apart: 6, 52.5, 99.
    EXPECT_EQ(xs, (std::vector<double> { 6, 52.5, 99 }));
    // Saved for a person to look at; nothing is asserted on the image.
    driver.saveScreenshot("task-row-panels");
}

TEST_F(TaskRowTest, PanelButtonsFadeInStaggered)
{
    auto today = showRow(makeTask("TodayTask", "fade"));
    // Called directly, with no gesture, so the fade timing starts at once instead of after a
    // swipe.
    today->handleLeftSwipeGesture(nullptr);
    // Lock after 0.16 s, reminder after 0.12, delete after 0.08; each fades
    // in over 0.2 s.
    auto opacity = [](const std::shared_ptr<UIButton>& b) { return b->layer()->presentationState().opacity; };
    const auto& buttons = today->buttonsLeftSwipe();
    // At 0.1 s only delete, delayed 0.08, has begun; lock and reminder are still at zero.
    driver.advance(0.1);
    EXPECT_EQ(opacity(buttons[0]), 0);
    EXPECT_EQ(opacity(buttons[1]), 0);
    EXPECT_GT(opacity(buttons[2]), 0);
    // At 0.14 s reminder, delayed 0.12, has begun; delete, started 0.04 s earlier, is further
    // along; lock waits until 0.16.
    driver.advance(0.04);
    EXPECT_EQ(opacity(buttons[0]), 0);
    EXPECT_GT(opacity(buttons[1]), 0);
    EXPECT_GT(opacity(buttons[2]), opacity(buttons[1]));

    auto right = showRow(makeTask("TodayTask", "fade-right"), 200);
    right->handleRightSwipeGesture(nullptr);
    const auto& rightButtons = right->buttonsRightSwipe();
    // The right panel staggers the other way round: at 0.06 s only its first button shows any
    // opacity.
    driver.advance(0.06);
    EXPECT_GT(opacity(rightButtons[0]), 0);
    EXPECT_EQ(opacity(rightButtons[1]), 0);
    EXPECT_EQ(opacity(rightButtons[2]), 0);
}

// A refused panel leaves no panel view behind. Once the left panel is open, a right swipe builds
// no right panel and the left panel stays where it is.
TEST_F(TaskRowTest, NoPanelUnlessTheDelegateAllowsItOrWhileAnotherPanelIsOpen)
{
    auto cell = showRow(makeTask("TodayTask", "drawer"));
    delegate->panelsMayOpen = false;
    swipeRow(cell, true);
    swipeRow(cell, false);
    EXPECT_EQ(cell->mode(), TaskTableViewCell::ModeNone);
    EXPECT_FALSE(cell->ivLeftSwipe());

    // Without a delegate to ask no panel opens either.
    delegate->panelsMayOpen = true;
    // An empty delegate leaves nothing to ask, and the row then opens no panel either.
    cell->setDelegate({});
    swipeRow(cell, true);
    EXPECT_EQ(cell->mode(), TaskTableViewCell::ModeNone);
    cell->setDelegate(delegate);

    swipeRow(cell, true);
    ASSERT_EQ(cell->mode(), TaskTableViewCell::ModeLeft);
    swipeRow(cell, false);
    // After the right swipe and another left swipe, the row still has its left panel with the
    // content at -150, and no right panel was ever built.
    swipeRow(cell, true);
    EXPECT_EQ(cell->mode(), TaskTableViewCell::ModeLeft);
    EXPECT_FALSE(cell->ivRightSwipe());
    EXPECT_EQ(cell->viewContent()->frame().origin.x, -150);
}

// Yellow turns priority 1 off, and turns 0 or 2 into 1; red turns 2 off, and turns 0 or 1 into 2.
// Each tap reports only updateTaskCell and closes the right panel, dropping its views and its
// button list.
TEST_F(TaskRowTest, PriorityButtonsCycleAndReport)
{
    struct Case {
        int from;
        const char* button;
        int to;
    };
    const Case cases[] = {
        { 0, "Yellow priority", 1 },
        { 1, "Yellow priority", 0 },
        { 2, "Yellow priority", 1 },
        { 0, "Red priority", 2 },
        { 1, "Red priority", 2 },
        { 2, "Red priority", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " from " + std::to_string(c.from));
        auto task = makeTask("TodayTask", "priority", c.from);
        auto cell = showRow(task);
        delegate->calls.clear();
        swipeRow(cell, false);
        driver.tapAccessibilityLabel(c.button);
        EXPECT_EQ(task->intValue("priority"), c.to);
        EXPECT_EQ(delegate->calls, std::vector<std::string> { "updateTaskCell" });
        EXPECT_EQ(cell->mode(), TaskTableViewCell::ModeNone);
        EXPECT_FALSE(cell->ivRightSwipe());
        EXPECT_FALSE(cell->viewRightBg());
        EXPECT_TRUE(cell->buttonsRightSwipe().empty());
        EXPECT_EQ(cell->viewContent()->frame().origin.x, 0);
        cell->removeFromSuperview();
    }
}

// Done, Back to Today and Reminder report and then close the panel. Delete reports but leaves the
// left panel open with its background.
TEST_F(TaskRowTest, PanelButtonsReportAndCloseButDeleteStaysOpen)
{
    struct Case {
        const char* entity;
        bool left;
        const char* button;
        const char* call;
        bool closes;
    };
    const Case cases[] = {
        { "TodayTask", false, "Done", "doneTaskCell", true },
        { "UnsolvedTask", true, "Back to Today", "backToTodayTaskCell", true },
        { "TodayTask", true, "Reminder", "reminderTaskCell", true },
        { "UnsolvedTask", true, "Reminder", "reminderTaskCell", true },
        { "TodayTask", true, "Delete", "deleteTaskCell", false },
        { "UnsolvedTask", true, "Delete", "deleteTaskCell", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entity) + " " + c.button);
        auto task = makeTask(c.entity, "act");
        auto cell = showRow(task);
        delegate->calls.clear();
        swipeRow(cell, c.left);
        driver.tapAccessibilityLabel(c.button);
        EXPECT_EQ(delegate->calls, std::vector<std::string> { c.call });
        EXPECT_EQ(cell->mode(), c.closes ? TaskTableViewCell::ModeNone : TaskTableViewCell::ModeLeft);
        // A closed row has neither panel background view; an open one keeps one of them.
        EXPECT_EQ(bool(cell->viewLeftBg() || cell->viewRightBg()), !c.closes);
        cell->removeFromSuperview();
    }
}

// Lock switches the card image at once from the task's current due. It reports true for an
// unlocked task and false for a locked one, then closes the panel, while due stays as the main
// screen left it.
TEST_F(TaskRowTest, LockSwitchesTheBackgroundAtOnceAndReports)
{
    auto task = makeTask("TodayTask", "lock", 1, 24);
    auto cell = showRow(task);
    swipeRow(cell, true);
    driver.tapAccessibilityLabel("Lock");
    EXPECT_EQ(cell->ivBg()->image(), cached("t1_task_locked_yellow"));
    EXPECT_EQ(delegate->locks, std::vector<bool> { true });
    EXPECT_EQ(cell->mode(), TaskTableViewCell::ModeNone);
    // The row does not change `due` itself; the main screen does.
    EXPECT_EQ(task->intValue("due"), 24);

    // Plays the main screen's part: the task becomes locked and the row is refreshed, so the next
    // tap unlocks.
    task->setValue("due", 0);
    cell->update(task);
    swipeRow(cell, true);
    driver.tapAccessibilityLabel("Lock");
    EXPECT_EQ(cell->ivBg()->image(), cached("t1_task_default_yellow"));
    EXPECT_EQ(delegate->locks, (std::vector<bool> { true, false }));

    // An Unsolved task is never locked from its row.
    auto unsolved = showRow(makeTask("UnsolvedTask", "u", 0, 24), 200);
    delegate->calls.clear();
    // Called directly, since the lock button is hidden on an Unsolved row; the call must neither
    // report nor change the card.
    unsolved->onTaskLock(nullptr);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(unsolved->ivBg()->image(), cached("t1_task_default"));
}

// While a panel is open the reminder indicator hides. Closing it through awakeGesture, which
// returns true when it closed something, shows the indicator again only if the task has a
// reminder.
TEST_F(TaskRowTest, ReminderIndicatorHidesWhileAPanelIsOpen)
{
    for (bool reminder : { true, false }) {
        SCOPED_TRACE(reminder);
        auto task = makeTask("TodayTask", "reminder");
        task->setValue("reminder", reminder);
        auto cell = showRow(task);
        EXPECT_EQ(cell->ivReminderImage()->isHidden(), !reminder);
        swipeRow(cell, false);
        EXPECT_TRUE(cell->ivReminderImage()->isHidden());
        EXPECT_TRUE(cell->awakeGesture());
        EXPECT_EQ(cell->ivReminderImage()->isHidden(), !reminder);
        cell->removeFromSuperview();
    }
}

// Each awake method returns false and moves nothing when its panel is not open, and true exactly
// once for the panel it closes.
TEST_F(TaskRowTest, ClosingAPanelThatIsNotOpenChangesNothing)
{
    auto cell = showRow(makeTask("TodayTask", "closed"));
    EXPECT_FALSE(cell->awakeLeftSwipeGesture());
    EXPECT_FALSE(cell->awakeRightSwipeGesture());
    EXPECT_FALSE(cell->awakeGesture());
    EXPECT_EQ(cell->frame().origin.x, 0);

    cell->handleLeftSwipeGesture(nullptr);
    EXPECT_FALSE(cell->awakeRightSwipeGesture());
    EXPECT_EQ(cell->mode(), TaskTableViewCell::ModeLeft);
    EXPECT_TRUE(cell->awakeLeftSwipeGesture());
    // A second close finds nothing open.
    EXPECT_FALSE(cell->awakeLeftSwipeGesture());
    // The row nudges right by 5 and back after a left panel.
    EXPECT_EQ(cell->frame().origin.x, 5);
    driver.advance(0.25);
    EXPECT_EQ(cell->frame().origin.x, 0);

    cell->handleRightSwipeGesture(nullptr);
    EXPECT_TRUE(cell->awakeGesture());
    // After a right panel the row nudges the other way, to -5, and is back at 0 within 0.25 s with
    // the content closed.
    EXPECT_EQ(cell->frame().origin.x, -5);
    driver.advance(0.25);
    EXPECT_EQ(cell->frame().origin.x, 0);
    EXPECT_EQ(cell->viewContent()->frame().origin.x, 0);
}

// The one Attachment button reports the viewer call for whichever key the task has. On a task with
// no attachment, doFunction reports nothing.
TEST_F(TaskRowTest, AttachmentButtonOpensTheViewerOfItsKind)
{
    struct Case {
        const char* key;
        const char* call;
    };
    const Case cases[] = {
        { "image", "selectedImageWithTaskCell" },
        { "sound", "selectedRecordWithTaskCell" },
        { "map", "selectedLocationWithTaskCell" },
        { "drawing", "selectedDrawingWithTaskCell" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto task = makeTask("TodayTask", c.key);
        task->setValue(c.key, "attachment");
        auto cell = showRow(task);
        delegate->calls.clear();
        driver.tapAccessibilityLabel("Attachment");
        EXPECT_EQ(delegate->calls, std::vector<std::string> { c.call });
        cell->removeFromSuperview();
    }
    auto plain = showRow(makeTask("TodayTask", "plain"));
    delegate->calls.clear();
    plain->doFunction(nullptr);
    EXPECT_TRUE(delegate->calls.empty());
}

// setEditAnimation scales the row to 1.03 over a grey (192/255) content and returns to identity
// and clear within 0.2 s. setUpdateAnimation blanks the content and the note indicator over a
// white mask, then fades them back in a second phase.
TEST_F(TaskRowTest, HoldAndChangeFlashesEndWhereTheyBegan)
{
    auto cell = showRow(makeTask("TodayTask", "flash"));
    cell->setEditAnimation();
    EXPECT_EQ(cell->transform(), CGAffineTransformMakeScale(1.03, 1.03));
    EXPECT_EQ(cell->viewContent()->backgroundColor(), UIColor::colorWithRed(192.0 / 255, 192.0 / 255, 192.0 / 255, 1));
    driver.advance(0.2);
    EXPECT_EQ(cell->transform(), CGAffineTransformIdentity);
    EXPECT_EQ(cell->viewContent()->backgroundColor(), UIColor::clearColor());

    cell->setUpdateAnimation();
    EXPECT_EQ(cell->viewContent()->alpha(), 0);
    EXPECT_EQ(cell->ivNoteIndicator()->alpha(), 0);
    EXPECT_EQ(cell->viewMask()->backgroundColor(), UIColor::whiteColor());
    driver.advance(0.2);
    // The second half (0.6 s) has begun: the model values are back already,
    // what shows is still on its way.
    EXPECT_EQ(cell->viewContent()->alpha(), 1);
    EXPECT_LT(cell->viewContent()->layer()->presentationState().opacity, 1);
    driver.advance(0.7);
    EXPECT_EQ(cell->viewContent()->layer()->presentationState().opacity, 1);
    EXPECT_EQ(cell->transform(), CGAffineTransformIdentity);
    EXPECT_EQ(cell->viewMask()->backgroundColor(), UIColor::clearColor());
}

// One row of each kind stacked down from y 10, each as tall as Util::getHeight makes it, on a
// light backdrop, with one row of each panel open. Only the written screenshot file is checked.
TEST_F(TaskRowTest, RowsOfEachKindLookFinished)
{
    auto backdrop = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    backdrop->setBackgroundColor(UIColor::colorWithRed(0.93, 0.92, 0.89, 1));
    window->addSubview(backdrop);
    double y = 10;
    auto add = [&](const std::shared_ptr<NSManagedObject>& task) {
        auto cell = showRow(task, y);
        y += cell->frame().size.height;
        return cell;
    };
    auto left = add(makeTask("TodayTask", "Left panel open"));
    auto right = add(makeTask("UnsolvedTask", "Right panel open", 1));
    add(makeTask("TodayTask", "Buy milk"));
    add(makeTask("TodayTask", "Call the landlord", 1));
    add(makeTask("TodayTask", "Pay the bills", 2));
    auto locked = makeTask("TodayTask", "Renew passport", 0, 0);
    locked->setValue("note", "photos first");
    add(locked);
    add(makeTask("TodayTask", "Quarterly report", 2, 0));
    auto photo = makeTask("TodayTask", "Garden", 1);
    photo->setValue("image", "p");
    photo->setValue("reminder", true);
    add(photo);
    auto voice = makeTask("UnsolvedTask", "Song idea");
    voice->setValue("sound", "s");
    add(voice);
    auto place = makeTask("UnsolvedTask", "New cafe");
    place->setValue("map", "m");
    add(place);
    auto expanded = makeTask("TodayTask", "Pick up the dry cleaning, then call the garage");
    expanded->setValue("expanded", 1);
    add(expanded);
    left->handleLeftSwipeGesture(nullptr);
    right->handleRightSwipeGesture(nullptr);
    driver.advance(1);
    EXPECT_FALSE(driver.saveScreenshot("task-rows").empty());
}

// FixedLabel draws one point lower for some fonts: 1 for CourierNewPSMT and NanumPenOTF, 0 for
// Futura-CondensedMedium. It wraps a single long word by character, so its ink is as tall as
// drawInRect's with NSLineBreakByCharWrapping and taller than one line.
TEST(FixedLabel, HighFontsDrawOnePointLowerWithCharacterWrapping)
{
    struct Case {
        const char* font;
        double offset;
    };
    const Case cases[] = { { "CourierNewPSMT", 1 }, { "Futura-CondensedMedium", 0 }, { "NanumPenOTF", 1 } };
    // Renders the given drawing into a fresh 120x80-point bitmap at scale 2 and returns
    // BitmapTestAccess::inkBounds of it; the tops of two such rectangles are compared.
    auto inkTop = [](const std::function<void(RenderContext&)>& draw) {
        auto bitmap = Bitmap::createWithPointSize(CGSizeMake(120, 80), 2);
        RenderContext context(*bitmap);
        draw(context);
        return BitmapTestAccess::inkBounds(*bitmap, 40);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        auto font = UIFont::fontWithName(c.font, 18);
        // GTEST_SKIP ends the whole test, so a missing font also skips the cases after it.
        if (!font)
            GTEST_SKIP() << c.font << " is not installed";
        EXPECT_EQ(FixedLabelTestAccess::textOffsetForFontName(c.font), c.offset);
        auto label = std::make_shared<FixedLabel>(CGRectMake(0, 0, 120, 80));
        label->setFont(font);
        label->setText(std::string("WWWWWWWWWWWWWWWWWWWWWWWW"));
        CGRect drawn = inkTop([&](RenderContext& context) { label->renderInContext(context); });
        CGRect plain = inkTop([&](RenderContext& context) {
            drawInRect("WWWWWWWWWWWWWWWWWWWWWWWW", context, CGRectMake(0, 0, 120, 80), font.get(),
                NSLineBreakByCharWrapping);
        });
        EXPECT_EQ(drawn.origin.y - plain.origin.y, c.offset);
        // One long word wraps at a character rather than running off the edge.
        EXPECT_EQ(drawn.size.height, plain.size.height);
        EXPECT_GT(drawn.size.height, font->lineHeight());
    }
}

// How many pixels of `region` (screen points) differ clearly, in some
// channel, between the screen at `a` and the screen shifted to `b`.
int clearlyDifferentPixels(const Bitmap& screen, CGRect region, CGPoint a, CGPoint b)
{
    const double scale = screen.scale();
    int count = 0;
    // The loops run over pixels: region points times the scale, so an 8x9-point region at scale 2
    // visits 16x18 = 288 pixels.
    for (int y = int(region.origin.y * scale); y < int(CGRectGetMaxY(region) * scale); ++y) {
        for (int x = int(region.origin.x * scale); x < int(CGRectGetMaxX(region) * scale); ++x) {
            // a and b are turned into pixel offsets, so the same region is compared at two places
            // of one render.
            const BitmapPixel p = screen.pixelAt(x + int(a.x * scale), y + int(a.y * scale));
            const BitmapPixel q = screen.pixelAt(x + int(b.x * scale), y + int(b.y * scale));
            if (std::abs(p.red - q.red) > 60 || std::abs(p.green - q.green) > 60 || std::abs(p.blue - q.blue) > 60)
                ++count;
        }
    }
    return count;
}

// A locked task's card carries a padlock in its bottom-right corner, which
// stays the same size however tall the card grows, and a dark band down its
// right edge; the plain card has neither.
TEST_F(TaskRowTest, ALockedRowShowsAPadlockOnItsCard)
{
    auto plain = showRow(makeTask("TodayTask", "Renew passport", 0, 24), 60);
    auto locked = showRow(makeTask("TodayTask", "Renew passport", 0, 0), 130);
    auto tall = makeTask("TodayTask", "Renew passport, then book the flights and the hotel", 0, 0);
    tall->setValue("expanded", 1);
    auto expanded = showRow(tall, 200);
    ASSERT_EQ(locked->ivBg()->image(), ResourceMgr::shareInstance()->imageNamed("t1_task_locked"));

    // One render at scale 2 holds all three cards, so each comparison stays inside one bitmap.
    auto screen = driver.host().renderScreen(2);
    const CGRect plainCard = TestDriver::screenFrame(*plain->ivBg());
    const CGRect lockedCard = TestDriver::screenFrame(*locked->ivBg());
    const CGRect tallCard = TestDriver::screenFrame(*expanded->ivBg());
    ASSERT_EQ(plainCard.size, lockedCard.size);
    ASSERT_GT(tallCard.size.height, lockedCard.size.height);
    // The padlock: in the card's bottom 10 points, 11 to 19 points in from
    // its right edge (left of the band).
    const CGRect padlock = CGRectMake(plainCard.size.width - 19, plainCard.size.height - 10, 8, 9);
    const CGPoint plainAt = plainCard.origin, lockedAt = lockedCard.origin;
    // The tall card's origin is raised by the plain card's height from its bottom, so the region
    // lands as far from its foot as on a normal card.
    const CGPoint tallAt = CGPointMake(tallCard.origin.x, CGRectGetMaxY(tallCard) - plainCard.size.height);
    // At least 40 pixels must differ between the locked and plain cards.
    EXPECT_GE(clearlyDifferentPixels(*screen, padlock, lockedAt, plainAt), 40);
    // The same padlock, not stretched, at the foot of a taller card.
    EXPECT_EQ(clearlyDifferentPixels(*screen, padlock, tallAt, lockedAt), 0);
    EXPECT_GE(clearlyDifferentPixels(*screen, padlock, tallAt, plainAt), 40);
    // The band down the right edge, along the whole card.
    const CGRect band = CGRectMake(plainCard.size.width - 6, 14, 4, plainCard.size.height - 28);
    // At scale 2 each point is 4 pixels, so at least 90% of the band's pixels must differ.
    EXPECT_GE(clearlyDifferentPixels(*screen, band, lockedAt, plainAt), int(band.size.width * band.size.height * 4 * 0.9));
    EXPECT_FALSE(driver.saveScreenshot("task-row-locked").empty());
}

// A collapsed row shows its first line and nothing of the next, not even the
// accent of a capital that rises above its line; at whatever fraction of a
// point the row stands after a scroll.
TEST_F(TaskRowTest, ACollapsedRowDrawsNothingOfItsSecondLine)
{
    for (double fraction : { 0.0, 0.25, 0.5, 0.75 }) {
        SCOPED_TRACE(fraction);
        auto single = showRow(makeTask("TodayTask", "Buy milk", 0, 24), 60 + fraction);
        // The second line starts with accented capitals whose accents rise above their line, the
        // ink most likely to leak past the first line's clip.
        auto twoLines = showRow(makeTask("TodayTask", "Buy milk\nÉCLAIRS ÉTÉ", 0, 24), 160 + fraction);
        ASSERT_GT(twoLines->lineCount(), 1);
        auto screen = driver.host().renderScreen(2);
        const CGRect text = TestDriver::screenFrame(*twoLines->viewTextClip());
        const CGRect singleText = TestDriver::screenFrame(*single->viewTextClip());
        ASSERT_EQ(text.size, singleText.size);
        // The whole card, so ink below the first line shows whether or not
        // the text's clip lets it through.
        const CGRect card = TestDriver::screenFrame(*twoLines->ivBg());
        // In card-relative points: the text column's x range over the card's height less 6.
        const CGRect region = CGRectMake(text.origin.x - card.origin.x, 0, text.size.width, card.size.height - 6);
        // Compared with the same place 100 points up, on the one-line row; zero difference means
        // the two-line row shows nothing the one-line row does not.
        EXPECT_EQ(clearlyDifferentPixels(*screen, region, CGPointMake(card.origin.x, card.origin.y),
                      CGPointMake(card.origin.x, card.origin.y - 100)),
            0);
        // Both rows go, so the next fraction renders only its own pair.
        single->removeFromSuperview();
        twoLines->removeFromSuperview();
    }
}

} // namespace
