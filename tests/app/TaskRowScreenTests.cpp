#include "AppDelegateTestsSupport.h"

#include "Classes/MainScreen/ContentScrollView.h"
#include "Classes/MainScreen/TaskTableViewCell.h"
#include "Platform/UIKit/UIImageView.h"

namespace {

using TaskRowScreenTest = AppDelegateTest;

// Rows ask the main screen before they open a panel: a swipe opens one
// while the columns show, and nothing while the lists drawer is open.
TEST_F(TaskRowScreenTest, SwipesFollowTheMainScreensPager)
{
    settingsOfAnEarlierRun();
    addTask("TodayTask", "swiped");
    launch();
    auto screen = mainScreen();
    ASSERT_TRUE(screen);
    // Default lists: tasks of the main list show in its columns.
    auto task = screen->coreObjectMgr()->entityWithGuid("swiped", "Task");
    task->setValue("list", screen->currentTaskList()->valueForKey("guid"));
    screen->coreObjectMgr()->save();
    driver.advance(1);

    std::shared_ptr<TaskTableViewCell> row;
    for (auto view = driver.findByText("task swiped"); view && !row; view = view->superview())
        row = std::dynamic_pointer_cast<TaskTableViewCell>(view);
    ASSERT_TRUE(row);
    CGRect card = TestDriver::screenFrame(*row->ivBg());
    double y = card.origin.y + card.size.height / 2;
    double x = card.origin.x;

    screen->viewContent()->setContentOffset(CGPointMake(0, 0));
    driver.settle();
    card = TestDriver::screenFrame(*row->ivBg());
    driver.swipe(CGPointMake(card.origin.x + 140, y), CGPointMake(card.origin.x + 60, y));
    driver.advance(1);
    EXPECT_EQ(row->mode(), TaskTableViewCell::ModeNone);

    screen->viewContent()->setContentOffset(CGPointMake(160, 0));
    driver.settle();
    driver.swipe(CGPointMake(x + 140, y), CGPointMake(x + 30, y));
    driver.advance(1);
    EXPECT_EQ(row->mode(), TaskTableViewCell::ModeLeft);
    EXPECT_TRUE(driver.findByAccessibilityLabel(TaskTableViewCell::kDeleteLabel));
}

} // namespace
