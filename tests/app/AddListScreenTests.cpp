/*
 * Drives the add-list and rename-list screens through the test driver and checks their layout, the
 * strip of kind buttons with its pointing arrow, and what each screen reports. A fixture presents
 * each screen over a plain root view controller. A recording delegate turns every callback of
 * either screen into a comparable Report, so one EXPECT_EQ checks the whole sequence of calls. The
 * strip holds one 65 pt button per kind on an 80 pt pitch, and the 320 pt view shows four such
 * cells. The arrow therefore has four slots, at x = 26 + 80 * slot, and most expectations are
 * worked numbers on that pitch.
 */
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/Util.h"
#include "Classes/Lists/AddListViewController.h"
#include "Classes/Lists/RenameListViewController.h"
#include "Platform/Foundation/NSProcessInfo.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes down every report of either screen.
class RecordingListDelegate : public AddListViewControllerDelegate, public RenameListViewControllerDelegate {
public:
    // One callback as recorded: which report it was, the name and type passed (empty for close
    // reports) and the close flag (false for name reports).
    struct Report {
        std::string what;
        std::string name;
        std::string type;
        bool flag = false;
        // Defaulted equality lets EXPECT_EQ compare whole report vectors, so the order and count
        // of callbacks are checked along with their values.
        bool operator==(const Report&) const = default;
    };

    void onAddListViewControllerClose(AddListViewController*, bool close) override
    {
        reports.push_back({ "add-close", "", "", close });
    }
    void onAddListViewControllerName(AddListViewController*, const std::string& name, const std::string& type) override
    {
        reports.push_back({ "add-name", name, type, false });
    }
    void onRenameListViewControllerClose(RenameListViewController*, bool close) override
    {
        reports.push_back({ "rename-close", "", "", close });
    }
    void onRenameListViewControllerName(RenameListViewController*, const std::string& name,
        const std::string& type) override
    {
        reports.push_back({ "rename-name", name, type, false });
    }

    // Grows in call order and is never cleared by the delegate; a test that presents several
    // screens clears it per case.
    std::vector<Report> reports;
};

// Lets gtest print a Report in failure messages, e.g. add-name(, WORK, 0) for a confirm with an
// empty name, since a bool streams as 0 or 1.
std::ostream& operator<<(std::ostream& out, const RecordingListDelegate::Report& r)
{
    return out << r.what << "(" << r.name << ", " << r.type << ", " << r.flag << ")";
}

// 21 kinds of 65 pt with 15 pt between and 7.5 pt at both ends, on a strip
// as wide as the screen.
constexpr double kStripEnd = 1680 - 320;

// Every test starts with a fresh root view controller launched in the driver and a fresh recording
// delegate; each presented screen hangs off that root.
class AddListScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_shared<UIViewController>();
        driver.launchWithRootViewController(root);
    }

    // Presents animated, then advances one second of driver time so the presentation has finished
    // before the test looks.
    void present(const std::shared_ptr<ListFormViewController>& screen)
    {
        root->presentViewController(screen, true, nullptr);
        driver.advance(1);
    }
    std::shared_ptr<AddListViewController> presentAddList()
    {
        auto screen = std::make_shared<AddListViewController>();
        screen->setDelegate(delegate);
        present(screen);
        return screen;
    }
    // Builds the list as a new TaskList in the shared main context with a fresh guid and the given
    // name and type, then presents it. The returned screen has not yet scrolled to the list's
    // kind; the rename test sees that happen only after about half a second.
    std::shared_ptr<RenameListViewController> presentRename(const std::string& name, const std::string& type)
    {
        auto list = CoreObjectMgr::shareCoreObjectMgr()->managedObjectContext()->insertNewObjectForEntityForName(
            "TaskList");
        list->setValueForKey("guid", NSProcessInfo::processInfo().globallyUniqueString());
        list->setValueForKey("name", name);
        list->setValueForKey("type", type);
        auto screen = std::make_shared<RenameListViewController>();
        screen->setDelegate(delegate);
        screen->setTaskList(list);
        root->presentViewController(screen, true, nullptr);
        driver.settle();
        return screen;
    }

    // Kind button for a tag; tags equal indices in kindButtons(), and at() throws for a tag past
    // the last kind.
    static std::shared_ptr<UIButton> kind(const ListFormViewController& screen, long tag)
    {
        return screen.kindButtons().at(size_t(tag));
    }
    // Horizontal scroll position of the kind strip; a multiple of 80 means the strip rests on a
    // whole cell.
    static double offset(const ListFormViewController& screen) { return screen.sv_list()->contentOffset().x; }
    // The arrow's frame x, 26 plus 80 per slot.
    static double arrowX(const ListFormViewController& screen) { return screen.iv_arrow()->frame().origin.x; }

    TestDriver driver;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<RecordingListDelegate> delegate = std::make_shared<RecordingListDelegate>();
};

using Report = RecordingListDelegate::Report;

TEST_F(AddListScreenTest, FormStandsBetweenStatusBarAndKeyboardWithOneButtonPerKind)
{
    auto screen = presentAddList();

    // Under the status bar, as tall as the room the keyboard leaves.
    EXPECT_EQ(screen->view()->frame(), CGRectMake(0, 20, 320, 480 - 20 - 216));
    // Presenting focuses the name field, which brings up the 216 pt keyboard that the frame above
    // leaves room for.
    EXPECT_TRUE(screen->tf_name()->isFirstResponder());
    EXPECT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());
    // The background image stretches with only its bottom 175 pt kept fixed, and it fills the
    // view.
    EXPECT_EQ(screen->iv_bg()->image()->capInsets(), UIEdgeInsetsMake(0, 0, 175, 0));
    EXPECT_EQ(screen->iv_bg()->frame(), screen->view()->bounds());

    const auto kinds = Util::taskListArray();
    const auto& buttons = screen->kindButtons();
    ASSERT_EQ(buttons.size(), kinds.size());
    for (size_t k = 0; k < buttons.size(); ++k) {
        SCOPED_TRACE(kinds[k].type);
        EXPECT_EQ(buttons[k]->superview(), screen->sv_list());
        // Example: button 2 sits at x = 7.5 + 160 = 167.5, leaving a 7.5 pt half gap on each side
        // of every 65 pt button within its 80 pt cell.
        EXPECT_EQ(buttons[k]->frame(), CGRectMake(7.5 + 80 * double(k), 3, 65, 65));
        EXPECT_EQ(buttons[k]->tag(), long(k));
        EXPECT_EQ(buttons[k]->imageForState(UIControlStateNormal)->name(), kinds[k].image[0]);
        EXPECT_EQ(buttons[k]->imageForState(UIControlStateHighlighted)->name(), kinds[k].image[1]);
        EXPECT_FALSE(buttons[k]->titleForState(UIControlStateNormal).has_value());
    }
    // 21 cells of 80 pt make the 1680 pt content, so the last reachable offset is 1680 - 320 =
    // 1360, kStripEnd.
    EXPECT_EQ(screen->sv_list()->contentSize(), CGSizeMake(1680, screen->sv_list()->frame().size.height));
    EXPECT_EQ(offset(*screen), 0);
    EXPECT_EQ(arrowX(*screen), 26);
    // Everything the user needs lies above the keyboard.
    for (auto view : { std::static_pointer_cast<UIView>(screen->sv_list()), std::static_pointer_cast<UIView>(screen->iv_arrow()),
             std::static_pointer_cast<UIView>(screen->btn_close()), std::static_pointer_cast<UIView>(screen->btn_confirm()) })
        EXPECT_LE(CGRectGetMaxY(TestDriver::screenFrame(*view)), 480 - 216);
}

TEST_F(AddListScreenTest, ConfirmingAtOnceGivesTheFirstKindAndTheTextAsTyped)
{
    struct Case {
        const char* typed;
        const char* name;
    };
    // The second case shows typed text upper-cased with its leading and trailing spaces kept. The
    // first shows that confirming an untouched form still reports, with an empty name.
    for (const Case& c : { Case { "", "" }, Case { " Gifts for mum ", " GIFTS FOR MUM " } }) {
        SCOPED_TRACE(c.typed);
        delegate->reports.clear();
        auto screen = presentAddList();
        // Typing is skipped for the empty case, so the field stays untouched.
        if (*c.typed)
            driver.typeText(c.typed);
        driver.tapAccessibilityLabel("Confirm");
        // With no kind tapped, confirm reports the table's first kind, REMINDER.
        EXPECT_EQ(delegate->reports, (std::vector<Report> { { "add-name", c.name, "REMINDER", false } }));
        // Dismissing without animation and settling clears the root, so the next case presents
        // onto a bare root.
        root->dismissViewControllerAnimated(false, nullptr);
        driver.settle();
    }
}

TEST_F(AddListScreenTest, CloseReportsTrueAndNothingElse)
{
    auto screen = presentAddList();
    // Typed text is not reported on close.
    driver.typeText("abc");
    driver.tapAccessibilityLabel("Close");
    EXPECT_EQ(delegate->reports, (std::vector<Report> { { "add-close", "", "", true } }));
}

TEST_F(AddListScreenTest, TappingAKindScrollsItUnderTheArrowAndConfirmPassesIt)
{
    auto screen = presentAddList();
    // At offset 0, kind 2's cell starts at 160, which is below 1360. The strip scrolls two cells
    // and the arrow stays in slot 0.
    driver.tap(kind(*screen, 2));
    driver.advance(1);
    EXPECT_EQ(offset(*screen), 160);
    EXPECT_EQ(screen->indexArrow(), 0);
    EXPECT_EQ(arrowX(*screen), 26);
    driver.tapAccessibilityLabel("Confirm");
    EXPECT_EQ(delegate->reports, (std::vector<Report> { { "add-name", "", Util::taskListArray()[2].type, false } }));
    EXPECT_EQ(delegate->reports.back().type, "WORK");
}

TEST_F(AddListScreenTest, AtTheStripsEndTheArrowWalksToTheTappedKind)
{
    auto screen = presentAddList();
    // At offset 1360 kind 17 fills slot 0, so kind 19 lies in slot 2. The strip cannot scroll
    // further, so the arrow must move instead, to 26 + 160 = 186.
    screen->sv_list()->setContentOffset(CGPointMake(kStripEnd, 0));
    driver.settle();
    driver.tap(kind(*screen, 19));
    // Under way, eased out: past the middle before half the time is up.
    driver.advance(0.1);
    // Read from the presentation layer, which follows the running animation. After 0.1 s an
    // eased-out move from 26 to 186 should be past its midpoint, 106, but not yet done.
    const double moving = screen->iv_arrow()->layer()->presentationState().frame().origin.x;
    EXPECT_GT(moving, 26 + 80);
    EXPECT_LT(moving, 26 + 160);
    driver.advance(0.5);
    EXPECT_EQ(offset(*screen), kStripEnd);
    EXPECT_EQ(screen->indexArrow(), 2);
    EXPECT_EQ(arrowX(*screen), 26 + 160);
    // Once the animation is over, the drawn position and the frame agree.
    EXPECT_EQ(screen->iv_arrow()->layer()->presentationState().frame().origin.x, 26 + 160);
    driver.tapAccessibilityLabel("Confirm");
    ASSERT_EQ(delegate->reports.size(), 1u);
    EXPECT_EQ(delegate->reports[0].type, "BASIC_GREEN");
}

TEST_F(AddListScreenTest, ChoiceScrollsInWholeCellsWhileThereIsRoomThenWalksTheArrow)
{
    struct Case {
        double offset;
        long arrow;
        long tag;
        double newOffset;
        long newArrow;
    };
    // Each case gives the starting offset and slot, the tapped tag, then the expected offset and
    // slot. The strip scrolls to (tag - slot) * 80 and keeps the slot, clamped to 0..1360; when
    // clamped, the slot becomes tag - offset / 80. E.g. offset 1200, slot 0, tag 18: 1440 exceeds
    // 1360, so the offset is 1360 and the slot 18 - 17 = 1. For slot 3, tag 0, the offset would be
    // 0 - 240, so it is 0 and the slot 0.
    const Case cases[] = {
        { 0, 0, 0, 0, 0 },
        { 0, 0, 3, 240, 0 },
        { 1200, 0, 18, kStripEnd, 1 },
        { kStripEnd, 0, 20, kStripEnd, 3 },
        { kStripEnd, 3, 17, 1120, 3 },
        { 160, 1, 2, 80, 1 },
        { 80, 3, 0, 0, 0 },
        { 0, 2, 0, 0, 0 },
        { 0, 3, 1, 0, 1 },
        // Offsets between cells: the scroll lands on a whole cell.
        { 40, 0, 2, 160, 0 },
        { 1000, 1, 12, 880, 1 },
        { 1320, 0, 19, kStripEnd, 2 },
    };
    auto screen = presentAddList();
    auto strip = screen->sv_list();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", arrow " << c.arrow << ", tag " << c.tag);
        // The arrow walks home at the strip's start, then to its slot at
        // the strip's end.
        strip->setContentOffset(CGPointZero);
        // Choosing kind 0 at offset 0 walks the arrow back to slot 0, whatever the previous case
        // left.
        screen->onSelectList(kind(*screen, 0).get());
        strip->setContentOffset(CGPointMake(kStripEnd, 0));
        // Offset 1360 is 17 cells, so choosing kind 17 + arrow puts the arrow in the wanted slot;
        // arrow 3 means kind 20.
        screen->onSelectList(kind(*screen, 17 + c.arrow).get());
        driver.advance(1);
        ASSERT_EQ(screen->indexArrow(), c.arrow);
        strip->setContentOffset(CGPointMake(c.offset, 0));

        // Calls the tap handler directly with the button, as a tap would.
        screen->onSelectList(kind(*screen, c.tag).get());
        driver.advance(1);
        EXPECT_EQ(offset(*screen), c.newOffset);
        EXPECT_EQ(screen->indexArrow(), c.newArrow);
        EXPECT_EQ(arrowX(*screen), c.newArrow * 80 + 26);
        // The selected kind is checked only for offsets on a whole cell; between cells the test
        // makes no claim.
        if (c.offset == std::trunc(c.offset / 80) * 80) {
            EXPECT_EQ(screen->selectedKindIndex(), c.tag);
        }
    }
}

TEST_F(AddListScreenTest, DragsEndWithAKindsHalfGapAtTheLeftEdge)
{
    auto screen = presentAddList();
    struct Case {
        double target;
        double snapped;
    };
    // The snap goes to 80 * k for the first button k whose left edge, 7.5 + 80 * k, lies strictly
    // beyond the target. So 7.4 gives button 0 and 0; 7.5 is button 0's edge, giving button 1 and
    // 80; 1599 gives button 20 at 1607.5 and 1600.
    const Case cases[] = {
        { 0, 0 },
        { 7.4, 0 },
        // Strictly past the button's edge: the next one.
        { 7.5, 80 },
        { 81, 80 },
        { 87.5, 160 },
        { 1599, 1600 },
        // No button starts beyond it: left alone.
        { 1607.5, 1607.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        CGPoint target = CGPointMake(c.target, 0);
        // Called as the scroll view delegate would be at the end of a drag, with zero velocity;
        // the target is rewritten in place.
        screen->scrollViewWillEndDragging(screen->sv_list().get(), CGPointZero, &target);
        EXPECT_EQ(target, CGPointMake(c.snapped, 0));
    }

    // A flick by finger comes to rest on a whole cell, and the arrow stays.
    CGRect strip = TestDriver::screenFrame(*screen->sv_list());
    const double y = CGRectGetMidY(strip);
    // A 170 pt leftward swipe over 0.15 s leaves momentum; ten seconds lets the deceleration end.
    driver.swipe(CGPointMake(300, y), CGPointMake(130, y), 0.15);
    driver.advance(10);
    const double rest = offset(*screen);
    EXPECT_GT(rest, 0);
    // The resting offset is a multiple of 80, and because the arrow stayed in slot 0, the kind at
    // slot 0 is the selected one.
    EXPECT_EQ(rest, std::trunc(rest / 80) * 80);
    EXPECT_EQ(screen->indexArrow(), 0);
    EXPECT_EQ(screen->selectedKindIndex(), long(rest / 80));
}

TEST_F(AddListScreenTest, AnAnimatedScrollFromCodeEndsOnAWholeCell)
{
    auto screen = presentAddList();
    struct Case {
        double to;
        double rest;
    };
    // An animated scroll rests on the whole cell at or below the target, floor(to / 80) * 80: 130
    // gives 80, 1359 gives 1280.
    for (const Case& c : { Case { 130, 80 }, Case { 160, 160 }, Case { 1359, 1280 }, Case { 79, 0 } }) {
        SCOPED_TRACE(c.to);
        screen->sv_list()->setContentOffset(CGPointMake(c.to, 0), true);
        driver.advance(2);
        EXPECT_EQ(offset(*screen), c.rest);
    }
}

TEST_F(AddListScreenTest, RenameShowsTheNameAndHalfASecondLaterBringsTheKindUnderTheArrow)
{
    struct Case {
        const char* type;
        double offset;
        long arrow;
    };
    // The expected offset is the kind's index times 80, so WORK at index 2 gives 160. BASIC_RED
    // lies past what the strip can scroll to, so the strip stops at 1360 and the arrow takes slot
    // 3.
    const Case cases[] = {
        { "WORK", 160, 0 },
        { "REMINDER", 0, 0 },
        { "BASIC_RED", kStripEnd, 3 },
        // A kind the table does not know moves nothing.
        { "SEARCH", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto screen = presentRename("Office things", c.type);
        EXPECT_EQ(screen->tf_name()->text(), "Office things");
        EXPECT_TRUE(screen->tf_name()->isFirstResponder());
        // At 0.45 s nothing has moved yet; a second later the list's kind is under the arrow.
        driver.advance(0.45);
        EXPECT_EQ(offset(*screen), 0);
        EXPECT_EQ(screen->indexArrow(), 0);
        driver.advance(1);
        EXPECT_EQ(offset(*screen), c.offset);
        EXPECT_EQ(screen->indexArrow(), c.arrow);
        root->dismissViewControllerAnimated(false, nullptr);
        driver.settle();
    }
}

TEST_F(AddListScreenTest, RenameReportsTheEditedNameAndTheKindUnderTheArrow)
{
    // The extra second lets the delayed scroll to WORK, offset 160, finish before the kind is
    // changed.
    auto screen = presentRename("WORK", "WORK");
    driver.advance(1);
    // Four backspaces erase the name, and the typed replacement is reported upper-cased, as JOB.
    driver.pressBackspace(4);
    driver.typeText("job");
    // Kind 3 of the table is TOBUY; the report takes the kind now under the arrow.
    driver.tap(kind(*screen, 3));
    driver.advance(1);
    driver.tapAccessibilityLabel("Confirm");
    driver.tapAccessibilityLabel("Close");
    // Confirm and Close both report, in that order, and only through the rename callbacks.
    EXPECT_EQ(delegate->reports,
        (std::vector<Report> { { "rename-name", "JOB", "TOBUY", false }, { "rename-close", "", "", true } }));
}

TEST_F(AddListScreenTest, NameFieldCapitalisesAsTheSettingSays)
{
    struct Case {
        bool allCaps;
        const char* typed;
        const char* shown;
    };
    for (const Case& c : { Case { true, "weekend. chores", "WEEKEND. CHORES" },
             Case { false, "weekend. chores", "Weekend. Chores" } }) {
        SCOPED_TRACE(c.allCaps);
        // Set before presenting. With the setting off, each word's first letter is capitalised
        // instead of every letter.
        ConfigureInfo::shareAppConfigureInfo()->setIsAllCaps(c.allCaps);
        auto screen = presentAddList();
        driver.typeText(c.typed);
        EXPECT_EQ(screen->tf_name()->text(), c.shown);
        root->dismissViewControllerAnimated(false, nullptr);
        driver.settle();
    }
}

// An AddListViewController that was never presented must not load its view because another field
// raised the keyboard.
TEST_F(AddListScreenTest, KeyboardOfAnotherScreenNeitherLoadsNorBreaksAnUnshownForm)
{
    auto screen = std::make_shared<AddListViewController>();
    // The field lives on the root's view, outside any form.
    auto field = std::make_shared<UITextField>(CGRectMake(0, 100, 200, 30));
    root->view()->addSubview(field);
    field->becomeFirstResponder();
    driver.settle();
    EXPECT_FALSE(screen->isViewLoaded());
}

// Saves an image of the form after two kind taps, the second made half a second after the first;
// the returned file must exist.
TEST_F(AddListScreenTest, Screenshot)
{
    auto screen = presentAddList();
    driver.typeText("Weekend trip");
    driver.tap(kind(*screen, 2));
    driver.advance(0.5);
    driver.tap(kind(*screen, 4));
    driver.advance(1);
    ASSERT_EQ(screen->selectedKindIndex(), 4);
    auto path = driver.saveScreenshot("add-list");
    EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace
