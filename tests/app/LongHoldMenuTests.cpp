/*
 * Tests the long-hold task menu on the launched main screen through a test driver. A fixture adds
 * a task to a named list and opens the menu for it as a slide-up popup. A recording delegate logs
 * every report, and strip helpers pair each strip button with the label that follows it so
 * captions and spacing can be measured. Tests cover the layout, the move panel's raise-and-lower
 * animation, which actions report what, how a drag snaps, and the add-list flow down to the store.
 * They also cover a save refused by an SQLite trigger, caught by the fatal store error handler
 * installed in SetUp.
 */
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/MainScreen/TaskLongHoldViewController.h"
#include "MainScreenTestSupport.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScrollView.h"
#include "support/FoundationTestAccess.h"

#include <sqlite3.h>

#include <cmath>

namespace {

// Writes down every report of the menu.
class RecordingMenuDelegate : public TaskLongHoldViewControllerDelegate {
public:
    // Each report is appended both to its own argument log and to calls, so a test can check the
    // order of reports across kinds as well as their values.
    void onTaskLongHoldViewControllerClose(TaskLongHoldViewController* controller, bool close) override
    {
        closes.push_back(close);
        calls.push_back("close");
    }
    void onTaskLongHoldViewControllerType(TaskLongHoldViewController* controller, LongHoldType type) override
    {
        types.push_back(type);
        calls.push_back("type");
    }
    void onTaskLongHoldViewControllerMoveWithTaskList(TaskLongHoldViewController* controller,
        const std::shared_ptr<NSManagedObject>& taskList) override
    {
        lists.push_back(taskList);
        calls.push_back("move");
    }

    // One entry per report in arrival order, naming its kind; closes, types and lists hold each
    // kind's arguments in the same order.
    std::vector<std::string> calls;
    std::vector<bool> closes;
    std::vector<LongHoldType> types;
    std::vector<std::shared_ptr<NSManagedObject>> lists;
};

// One strip entry as shown: its button and the caption under it.
struct StripItem {
    std::shared_ptr<UIButton> button;
    std::shared_ptr<UILabel> caption;
};

// Every test starts with the main screen launched and fatal store errors collected rather than
// ending the run; menu and task stay empty until openMenuForTaskIn runs.
class LongHoldMenuTest : public MainScreenTest {
protected:
    void SetUp() override
    {
        MainScreenTest::SetUp();
        // Installed before launch, so any fatal store error from that point on is recorded in
        // fatalErrors for tests to inspect.
        setFatalStoreErrorHandler([this](const std::string& reason) { fatalErrors.push_back(reason); });
        launch();
    }
    void TearDown() override
    {
        // Drops the fixture's hold on the menu before the base class tears down the main screen.
        menu.reset();
        MainScreenTest::TearDown();
    }

    // Linear search of the TaskList records by name. On a miss it records a non-fatal failure and
    // returns null, which guidOf turns into an empty string.
    std::shared_ptr<NSManagedObject> listNamed(const std::string& name)
    {
        for (auto& list : records("TaskList"))
            if (list->stringValue("name") == name)
                return list;
        ADD_FAILURE() << "no list " << name;
        return nullptr;
    }
    std::string guidOf(const std::shared_ptr<NSManagedObject>& object)
    {
        // A null object and an object without a guid both yield an empty string.
        return object ? object->stringValue("guid").value_or("") : "";
    }

    // As the main screen opens it: a slide-up popup over the main screen.
    void openMenuForTaskIn(const std::string& listName)
    {
        // The task is filed under the named list by that list's guid.
        task = addTask({ .content = "Hold me" }, guidOf(listNamed(listName)));
        menu = std::make_shared<TaskLongHoldViewController>();
        menu->setDelegate(recorder);
        // The popup animates in 0.25 s, and the 0.3 s advance below lets the slide-up finish
        // before the test looks at the layout.
        setActionPopup(*menu, true);
        setAnimationDuration(*menu, 0.25);
        menu->setTask(task);
        menu->setManagedObjectContext(context);
        showViewController(*screen, menu, true, nullptr);
        driver.advance(0.3);
    }
    // Tapping Move raises the panel; the 0.3 s wait outlasts the quarter-second animation.
    void openPanel()
    {
        driver.tapAccessibilityLabel("Move");
        driver.advance(0.3);
    }

    // The strip's buttons (in subview order) with their captions.
    std::vector<StripItem> stripItems()
    {
        std::vector<StripItem> items;
        auto strip = menu->strip();
        // There is no strip until Move has been tapped, so the list comes back empty then.
        if (!strip)
            return items;
        // A label becomes the caption of the nearest button before it. A label ahead of every
        // button is dropped, and a second label after one button replaces the first.
        for (auto& view : strip->subviews()) {
            if (auto button = std::dynamic_pointer_cast<UIButton>(view))
                items.push_back({ button, nullptr });
            else if (auto label = std::dynamic_pointer_cast<UILabel>(view); label && !items.empty())
                items.back().caption = label;
        }
        return items;
    }
    std::vector<std::string> captions()
    {
        std::vector<std::string> out;
        for (auto& item : stripItems())
            out.push_back(item.caption ? item.caption->text().value_or("<unset>") : "<none>");
        return out;
    }
    // What follows each button up to the next one (or the content's end).
    std::vector<double> gapsAfterButtons()
    {
        auto items = stripItems();
        std::vector<double> gaps;
        for (size_t i = 0; i < items.size(); ++i) {
            CGRect frame = items[i].button->frame();
            // The last button's gap runs to the content's right end. For example, buttons at x 7.5
            // and 87.5 with width 65 and content width 160 give gaps of 15 and 7.5.
            double next = i + 1 < items.size() ? items[i + 1].button->frame().origin.x
                                               : menu->strip()->contentSize().width;
            gaps.push_back(next - CGRectGetMaxX(frame));
        }
        return gaps;
    }

    std::shared_ptr<RecordingMenuDelegate> recorder = std::make_shared<RecordingMenuDelegate>();
    std::shared_ptr<TaskLongHoldViewController> menu;
    std::shared_ptr<NSManagedObject> task;
    std::vector<std::string> fatalErrors;
};

// The strip's captions when the task is in IDEA: every other list in order, then the add entry
// with an empty caption.
const std::vector<std::string> kListsAfterIdea { "ZUMI", "WORK", "TO BUY", "HOUSEHOLD", "SCHOOL", "TRAVEL",
    "TO LISTEN", "TO READ", "" };

TEST_F(LongHoldMenuTest, SlidesUpFlushOverTheMainScreenWithTheClosedPanelHiddenUnderTheBody)
{
    openMenuForTaskIn("IDEA");
    auto root = menu->view();
    // The popup's bottom edge sits on the main screen's bottom edge.
    EXPECT_EQ(CGRectGetMaxY(TestDriver::screenFrame(*root)), CGRectGetMaxY(TestDriver::screenFrame(*screen->view())));
    auto body = menu->view_body();
    auto list = menu->view_list();
    // Closed, the panel is centred exactly behind the body.
    EXPECT_EQ(list->center(), body->center());
    // Drawn under the body and covered by it entirely.
    const auto& subviews = root->subviews();
    auto index = [&](const std::shared_ptr<UIView>& view) {
        return std::find(subviews.begin(), subviews.end(), view) - subviews.begin();
    };
    // A lower subview index is drawn first, so the panel lies under the body.
    EXPECT_LT(index(list), index(body));
    CGRect bodyFrame = body->frame(), listFrame = list->frame();
    // The intersection equals the panel's frame only if the panel lies wholly inside the body.
    EXPECT_EQ(CGRectIntersection(bodyFrame, listFrame), listFrame);
    for (const char* label : { "Edit", "Note", "SMS", "E-mail", "Move", "Close" })
        EXPECT_TRUE(driver.findByAccessibilityLabel(label)) << label;
    // No list name can be found while the panel is closed, since no strip has been built yet.
    EXPECT_FALSE(driver.findByText("WORK"));

    // The room above the closed body is the dimming layer's: a tap there
    // closes the menu as anywhere above it, and tells no one.
    driver.tapAt({ 160, CGRectGetMinY(TestDriver::screenFrame(*root)) + 20 });
    driver.advance(0.3);
    // The menu has left the main screen, and the delegate heard nothing.
    EXPECT_FALSE(menu->parentViewController());
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(LongHoldMenuTest, StripOffersEveryOtherListInOrderThenTheAddEntry)
{
    openMenuForTaskIn("IDEA");
    openPanel();
    EXPECT_EQ(captions(), kListsAfterIdea);

    auto items = stripItems();
    ASSERT_EQ(items.size(), 9u);
    const std::vector<long> tags { 0, 2, 3, 4, 5, 6, 7, 8, 9 };
    const std::vector<std::string> images { "t1_0_move_default", "t1_2_move_work", "t1_3_move_tobuy",
        "t1_4_move_household", "t1_5_move_school", "t1_6_move_travel", "t1_7_move_tolisten", "t1_8_move_toread",
        "t1_move_add_list" };
    auto captionFont = UIFont::fontWithName("Futura-CondensedMedium", 13);
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(images[i]);
        auto& button = items[i].button;
        EXPECT_EQ(button->tag(), tags[i]);
        ASSERT_TRUE(button->imageForState(UIControlStateNormal));
        EXPECT_EQ(button->imageForState(UIControlStateNormal)->name(), images[i]);
        ASSERT_TRUE(button->imageForState(UIControlStateHighlighted));
        EXPECT_EQ(button->imageForState(UIControlStateHighlighted)->name(), images[i] + "_over");
        CGRect frame = button->frame();
        // Every button sits 15 points down the strip at its image's own size.
        EXPECT_EQ(frame.origin.y, 15);
        EXPECT_EQ(frame.size, button->imageForState(UIControlStateNormal)->size());
        auto& caption = items[i].caption;
        ASSERT_TRUE(caption);
        // The caption is 5 points wider than its button on each side and starts 2 points below the
        // button's bottom: y = 15 + height + 2 = height + 17.
        EXPECT_EQ(caption->frame(), CGRectMake(frame.origin.x - 5, frame.size.height + 17, frame.size.width + 10, 15));
        EXPECT_EQ(caption->textAlignment(), NSTextAlignmentCenter);
        EXPECT_EQ(caption->font()->fontName(), captionFont->fontName());
        EXPECT_EQ(caption->font()->pointSize(), 13);
        EXPECT_EQ(caption->textColor(), UIColor::colorWithRed(248 / 255.0, 247 / 255.0, 240 / 255.0, 1));
    }
    // Spacing runs 7.5 before the first button, 15 between buttons and 7.5 after the add entry.
    EXPECT_EQ(items[0].button->frame().origin.x, 7.5);
    std::vector<double> gaps(8, 15.0);
    gaps.push_back(7.5);
    EXPECT_EQ(gapsAfterButtons(), gaps);
    auto strip = menu->strip();
    // The strip fills the panel, and its content is exactly as tall as the strip, so it scrolls
    // horizontally only.
    EXPECT_EQ(strip->frame(), menu->view_list()->bounds());
    EXPECT_EQ(strip->contentSize().height, strip->frame().size.height);
    EXPECT_FALSE(strip->showsHorizontalScrollIndicator());
    EXPECT_FALSE(strip->showsVerticalScrollIndicator());
    EXPECT_TRUE(driver.findByText("WORK"));
}

TEST_F(LongHoldMenuTest, TheTasksOwnListIsLeftOutAndTheButtonBeforeTheAddEntryKeepsItsFullGap)
{
    struct Case {
        std::string taskList;
        std::vector<std::string> captions;
    };
    const Case cases[] = {
        { "ZUMI", { "IDEA", "WORK", "TO BUY", "HOUSEHOLD", "SCHOOL", "TRAVEL", "TO LISTEN", "TO READ", "" } },
        // The last list: the strip's last list button is not the last entry.
        { "TO READ", { "ZUMI", "IDEA", "WORK", "TO BUY", "HOUSEHOLD", "SCHOOL", "TRAVEL", "TO LISTEN", "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taskList);
        openMenuForTaskIn(c.taskList);
        openPanel();
        EXPECT_EQ(captions(), c.captions);
        // n entries give n − 1 gaps of 15 plus the 7.5 after the add entry. In the TO READ case,
        // TO LISTEN is the last list button and still keeps 15 before the add entry.
        std::vector<double> gaps(c.captions.size() - 1, 15.0);
        gaps.push_back(7.5);
        EXPECT_EQ(gapsAfterButtons(), gaps);
        // Dismissed without animation so the next case opens a new menu at once.
        hideViewControllerAnimated(*menu, false, nullptr);
    }
}

TEST_F(LongHoldMenuTest, AListOfAKindWithoutImagesGetsAnEmptyButtonAndStillItsGap)
{
    // A list kind the strip has no images for; order 20 places it after the seeded lists, at index
    // 8, just before the add entry.
    auto odd = addList("ODD", "NOT_A_KIND");
    odd->setValue("order", std::int64_t(20));
    mgr->save();
    openMenuForTaskIn("IDEA");
    openPanel();
    auto items = stripItems();
    ASSERT_EQ(items.size(), 10u);
    auto& oddItem = items[8];
    EXPECT_EQ(oddItem.caption->text(), "ODD");
    // Its button has no image and so no size, yet the next button still starts 15 points past it.
    EXPECT_EQ(oddItem.button->frame().size, CGSizeZero);
    EXPECT_FALSE(oddItem.button->imageForState(UIControlStateNormal));
    EXPECT_EQ(items[9].button->frame().origin.x, CGRectGetMaxX(oddItem.button->frame()) + 15);
}

TEST_F(LongHoldMenuTest, MoveRaisesAndLowersThePanelInAQuarterSecondEaseOutAndRebuildsTheStripEachTime)
{
    openMenuForTaskIn("IDEA");
    auto body = menu->view_body();
    auto list = menu->view_list();
    const CGPoint closed = list->center();
    EXPECT_FALSE(menu->strip());

    // No time is advanced after the tap: the model center jumps at once, while the presentation
    // layer carries the motion.
    driver.tapAccessibilityLabel("Move");
    // Open means raised by exactly the body's height.
    const CGPoint open { closed.x, closed.y - body->frame().size.height };
    EXPECT_EQ(list->center(), open);
    auto first = menu->strip();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->superview(), list);
    // Ease-out: past half the way at half the time, there at 0.25 s.
    driver.advance(0.125);
    const double halfway = list->layer()->presentationState().position.y;
    // Moving up, ease-out puts the presentation past the midpoint at half time. With a closed y of
    // 500 and a body height of 100, the midpoint is 450, so the halfway y must lie between 400 and
    // 450.
    EXPECT_LT(halfway, closed.y - body->frame().size.height / 2);
    EXPECT_GT(halfway, open.y);
    driver.advance(0.125);
    EXPECT_EQ(list->layer()->presentationState().position.y, open.y);
    // Open, the panel stands above the body inside the popup, on screen.
    EXPECT_GE(list->frame().origin.y, 0);
    EXPECT_LE(CGRectGetMaxY(list->frame()), body->frame().origin.y);
    EXPECT_TRUE(driver.findByText("WORK"));

    // The second tap lowers the panel and builds a fresh strip, removing the old one so that only
    // one view carries kStripTag.
    driver.tapAccessibilityLabel("Move");
    EXPECT_EQ(list->center(), closed);
    auto second = menu->strip();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->superview());
    long strips = 0;
    for (auto& view : list->subviews())
        strips += view->tag() == TaskLongHoldViewController::kStripTag;
    EXPECT_EQ(strips, 1);
    driver.advance(0.3);
    EXPECT_EQ(list->layer()->presentationState().position.y, closed.y);
    // Raising and lowering the panel reports nothing to the delegate.
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(LongHoldMenuTest, EachActionButtonSendsItsOwnKindConstantAndCloseSendsClose)
{
    openMenuForTaskIn("IDEA");
    struct Case {
        const char* button;
        LongHoldType kind;
        const char* text;
    };
    const Case cases[] = {
        { "Edit", kLongHoldTypeEdit, "edit" },
        { "Note", kLongHoldTypeNote, "note" },
        { "SMS", kLongHoldTypeSms, "sms" },
        { "E-mail", kLongHoldTypeEmail, "email" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        driver.tapAccessibilityLabel(c.button);
        ASSERT_FALSE(recorder->types.empty());
        // The very object, not an equal text.
        EXPECT_EQ(recorder->types.back(), c.kind);
        // The string behind the constant is checked as well as the pointer.
        EXPECT_EQ(*recorder->types.back(), c.text);
    }
    // Tapping Move reports no type: the two taps below add no entries to calls.
    EXPECT_EQ(*kLongHoldTypeMove, "move");
    driver.tapAccessibilityLabel("Move");
    driver.advance(0.3);
    driver.tapAccessibilityLabel("Move");
    driver.advance(0.3);
    driver.tapAccessibilityLabel("Close");
    // Only the four action taps and Close reached the delegate, and Close passed true.
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "type", "type", "type", "type", "close" }));
    EXPECT_EQ(recorder->closes, std::vector<bool> { true });
}

TEST_F(LongHoldMenuTest, TappingAListOnTheStripReportsThatListAndMovesNothingItself)
{
    openMenuForTaskIn("IDEA");
    openPanel();
    driver.tapAccessibilityLabel("WORK");
    ASSERT_EQ(recorder->lists.size(), 1u);
    // The same record the store holds, not a copy with an equal name.
    EXPECT_EQ(recorder->lists[0], listNamed("WORK"));
    // The menu only reports the choice: the task keeps its list and the context has no unsaved
    // changes.
    EXPECT_EQ(task->stringValue("list"), guidOf(listNamed("IDEA")));
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(LongHoldMenuTest, ADragComesToRestWithTheGapBeforeAButtonAtTheLeftEdge)
{
    openMenuForTaskIn("IDEA");
    openPanel();
    auto strip = menu->strip();
    // Buttons stand at 7.5 + 80 k; captions at 2.5 + 80 k are passed over.
    struct Case {
        double target;
        double snapped;
    };
    // A target on a multiple of 80 stays put. One past it moves up to the next multiple of 80,
    // where a button still lies 7.5 further right. From the add entry's x onward, nothing moves.
    const Case cases[] = {
        { 0, 0 },
        { 7.5, 80 },
        { 50, 80 },
        { 80, 80 },
        { 87.5, 160 },
        { 600, 640 },
        { 647.5, 647.5 }, // the add entry's x: no button beyond it
        { 700, 700 },
    };
    for (const auto& c : cases) {
        CGPoint target { c.target, 0 };
        // Calls the scroll delegate method directly with a rightward velocity; it rewrites target
        // in place.
        menu->scrollViewWillEndDragging(strip.get(), CGPoint { 1, 0 }, &target);
        EXPECT_EQ(target.x, c.snapped) << "target " << c.target;
        EXPECT_EQ(target.y, 0);
    }

    // A finger drag: the strip is the menu's delegate and settles on a cell.
    CGRect frame = TestDriver::screenFrame(*strip);
    const double y = CGRectGetMidY(frame);
    // Drags left over 0.6 s, then waits 3 s for the deceleration to finish, so the resting offset
    // is positive and a multiple of 80.
    driver.dragAlong({ { 250, y }, { 200, y }, { 130, y } }, 0.6);
    driver.advance(3);
    EXPECT_GT(strip->contentOffset().x, 0);
    EXPECT_EQ(std::fmod(strip->contentOffset().x, 80), 0) << strip->contentOffset().x;
}

TEST_F(LongHoldMenuTest, ANewListFromTheStripIsSavedAfterTheOthersAndShownAtTheStripsEnd)
{
    openMenuForTaskIn("IDEA");
    openPanel();
    auto openForm = [&] {
        auto strip = menu->strip();
        // Scrolls to the end so the add entry is on screen before it is tapped by its label.
        strip->setContentOffset({ strip->contentSize().width - strip->bounds().size.width, 0 });
        driver.settle();
        driver.tapAccessibilityLabel("Add list");
        driver.advance(1);
        // Modal screens are presented by the controller that fills the
        // screen, whichever of its children asks.
        auto form = std::dynamic_pointer_cast<AddListViewController>(screen->presentedViewController());
        EXPECT_TRUE(form);
        if (form) {
            // The form reports back to the menu itself.
            EXPECT_EQ(form->delegate().get(), static_cast<AddListViewControllerDelegate*>(menu.get()));
        }
        return form;
    };
    const auto before = records("TaskList").size();

    // Closing the form makes nothing.
    auto form = openForm();
    ASSERT_TRUE(form);
    driver.tap(form->btn_close());
    driver.advance(1);
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(records("TaskList").size(), before);

    form = openForm();
    ASSERT_TRUE(form);
    auto& center = NSNotificationCenter::defaultCenter();
    const auto observers = NSNotificationCenterTestAccess::observerCount(center, NSManagedObjectContextDidSaveNotification);
    driver.typeText("GARDEN");
    // No time passes after confirm; all the checks below hold synchronously after the tap.
    driver.tap(form->btn_confirm());

    EXPECT_TRUE(fatalErrors.empty());
    EXPECT_FALSE(context->hasChanges());
    ASSERT_EQ(records("TaskList").size(), before + 1);
    auto garden = listNamed("GARDEN");
    ASSERT_TRUE(garden);
    // The kind under the form's arrow: the first one.
    EXPECT_EQ(garden->stringValue("type"), "REMINDER");
    EXPECT_EQ(garden->intValue("order"), 10);
    EXPECT_EQ(garden->boolValue("candelete"), true);
    EXPECT_EQ(garden->boolValue("canrename"), true);
    const std::string guid = guidOf(garden);
    EXPECT_FALSE(guid.empty());
    // The new guid differs from every other list's guid.
    for (auto& list : records("TaskList"))
        if (list != garden) {
            EXPECT_NE(guidOf(list), guid);
        }
    // The task stays where it was.
    EXPECT_EQ(task->stringValue("list"), guidOf(listNamed("IDEA")));
    EXPECT_TRUE(recorder->calls.empty());

    // Rebuilt inside the save, and scrolled to its end at once.
    auto expected = kListsAfterIdea;
    // GARDEN goes in just before the add entry's empty caption.
    expected.insert(expected.end() - 1, "GARDEN");
    EXPECT_EQ(captions(), expected);
    auto strip = menu->strip();
    const double end = strip->contentSize().width - strip->bounds().size.width;
    EXPECT_GT(end, 0);
    EXPECT_EQ(strip->contentOffset(), (CGPoint { end, 0 }));
    // The presentation bounds already match the model offset, so the scroll to the end is not
    // animated.
    EXPECT_EQ(strip->layer()->presentationState().bounds.origin.x, end);
    driver.advance(1);
    EXPECT_FALSE(screen->presentedViewController());
    // Presenting and closing the form leaves the menu on the main screen.
    EXPECT_EQ(menu->parentViewController(), screen);
    EXPECT_TRUE(driver.findByText("GARDEN"));
    EXPECT_EQ(stripItems().back().button->imageForState(UIControlStateNormal)->name(), "t1_move_add_list");

    // Observing ended with the save: a later save leaves the strip alone.
    EXPECT_EQ(NSNotificationCenterTestAccess::observerCount(center, NSManagedObjectContextDidSaveNotification), observers);
    // An unrelated save afterwards must not rebuild the strip; it stays the same object.
    task->setValue("note", std::string("changed"));
    ASSERT_TRUE(context->save());
    EXPECT_EQ(menu->strip(), strip);
}

TEST_F(LongHoldMenuTest, ANewListTakesOrderOneWhenNoListHasAnOrder)
{
    for (auto& list : records("TaskList"))
        list->setValue("order", std::nullopt);
    mgr->save();
    openMenuForTaskIn("IDEA");
    // Calls the form's delegate method directly with a null form, the name FIRST and the kind
    // WORK.
    menu->onAddListViewControllerName(nullptr, "FIRST", "WORK");
    EXPECT_EQ(listNamed("FIRST")->intValue("order"), 1);
}

TEST_F(LongHoldMenuTest, ANewListThatCannotBeSavedIsAFatalStoreError)
{
    openMenuForTaskIn("IDEA");
    openPanel();
    sqlite3* db = nullptr;
    // Opens the store file separately to add a trigger that aborts every insert into ZTASKLIST
    // with the message "disk full".
    ASSERT_EQ(sqlite3_open_v2(mgr->path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                  "CREATE TRIGGER refuse BEFORE INSERT ON ZTASKLIST BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    // The refused insert reaches the fatal handler exactly once, carrying the trigger's message,
    // and the strip keeps its earlier captions.
    menu->onAddListViewControllerName(nullptr, "GARDEN", "SPORT");
    ASSERT_EQ(fatalErrors.size(), 1u);
    EXPECT_NE(fatalErrors[0].find("disk full"), std::string::npos) << fatalErrors[0];
    EXPECT_EQ(captions(), kListsAfterIdea);
}

} // namespace
