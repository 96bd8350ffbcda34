/*
 * Checks the main screen's layout on the 320×480 host: where the pager, tab strip, search bar and
 * both columns sit at launch, and how the view grows when the status bar hides. It also checks
 * that unloading the view stops the 60 s timer, and when choosing a list replaces the column's
 * fetched results controller.
 */
#include "tests/app/MainScreenTestSupport.h"

TEST_F(MainScreenTest, LaysOutBelowTheStatusBarAndGrowsWhenItIsHidden)
{
    launch();
    // The frame starts 20 points down and is 20 shorter than the 480 screen, leaving room for the
    // status bar; once the bar is hidden, the full 480 is expected.
    EXPECT_EQ(screen->view()->frame(), (CGRect { 0, 20, 320, 460 }));
    auto pager = screen->viewContent();
    EXPECT_EQ(pager->contentOffset(), (CGPoint { 160, 0 }));
    EXPECT_EQ(pager->contentSize(), (CGSize { 640, 416 }));
    EXPECT_EQ(screen->viewTab()->contentSize(), (CGSize { 414, 44 }));
    EXPECT_EQ(screen->viewSearchBar()->center(), (CGPoint { 160, 66 }));
    EXPECT_EQ(screen->viewSearchBar()->alpha(), 0);
    // With the pager scrolled 160 points in, the Today column sits at screen x 0 and Unsolved at
    // 160.
    EXPECT_EQ(TestDriver::screenFrame(*screen->tableViewToday()).origin.x, 0);
    EXPECT_EQ(TestDriver::screenFrame(*screen->tableViewUnsolved()).origin.x, 160);
    ASSERT_TRUE(screen->timerUpdate());
    EXPECT_EQ(screen->timerUpdate()->timeInterval(), 60.0);

    UIApplication::sharedApplication()->setStatusBarHidden(true);
    NSNotificationCenter::defaultCenter().postNotificationName("StatusBarChangedNotification");
    // Settle runs the relayout that the notification triggers before any size is read.
    driver.settle();
    EXPECT_EQ(screen->view()->frame().size.height, 480);
    EXPECT_EQ(pager->contentSize().height, pager->frame().size.height);
}

TEST_F(MainScreenTest, UnloadingTheViewStopsTheExpiryTimer)
{
    launch();
    // The timer is kept first, since afterwards the screen returns none and only this pointer can
    // show that it was invalidated.
    auto timer = screen->timerUpdate();
    screen->viewDidUnload();
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(screen->timerUpdate());
}

// The columns are fetched once at launch. The list column settling on the
// list they hold keeps them (they follow their records); another list is
// fetched afresh.
TEST_F(MainScreenTest, ReselectingTheCurrentListKeepsItsColumnsAndAnotherListFetchesItsOwn)
{
    launch();
    auto idea = addList("SIDE", "IDEA");
    addTask({ .content = "mine" });
    addTask({ .content = "elsewhere" }, idea->stringValue("guid"));
    auto today = screen->fetchedResultsController();
    EXPECT_EQ(column(*today), (std::vector<std::string> { "mine" }));

    auto current = screen->currentTaskList();
    screen->onListTableViewControllerSelectTaskList(nullptr, current, false);
    EXPECT_EQ(screen->fetchedResultsController(), today);
    // The same controller still takes in a task added afterwards; age 1 is newer than age 0, so
    // "later" comes first.
    addTask({ .content = "later", .age = 1 });
    driver.advance(0.5);
    EXPECT_EQ(column(*screen->fetchedResultsController()), (std::vector<std::string> { "later", "mine" }));

    screen->onListTableViewControllerSelectTaskList(nullptr, idea, false);
    EXPECT_NE(screen->fetchedResultsController(), today);
    EXPECT_EQ(column(*screen->fetchedResultsController()), (std::vector<std::string> { "elsewhere" }));
}

