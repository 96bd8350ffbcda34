/*
 * Checks the main screen's search. Typing into the search field filters the tasks of both the
 * all-tasks and unsolved result controllers, ignoring case, accents and white space at either end,
 * and choosing another list ends the search. SetUp launches the app and adds a search list and a
 * work list. It puts two tasks in the current list and an unsolved one in the work list, then
 * selects the search list, which every test starts from.
 */
#include "tests/app/MainScreenTestSupport.h"

#include "Platform/Foundation/NSString.h"
#include "Platform/UIKit/UIButton.h"

#include <algorithm>

namespace {

class SearchTest : public MainScreenTest {
protected:
    void SetUp() override
    {
        MainScreenTest::SetUp();
        launch();
        searchList = addList("ALL", "SEARCH");
        otherList = addList("WORK", "WORK");
        // Read before the search list is selected, so it names the list current at launch.
        const std::string home = *screen->currentTaskList()->stringValue("guid");
        addTask({ .content = "Café au lait" }, home);
        addTask({ .entity = "UnsolvedTask", .content = "CAFETERIA menu" }, *otherList->stringValue("guid"));
        addTask({ .content = "green tea" }, home);
        screen->updateTodayBadge();
        screen->onListTableViewControllerSelectTaskList(nullptr, searchList, true);
        driver.advance(1);
    }

    // Joins the column values of both fetched results controllers and sorts them. A test can then
    // compare what is listed without caring which column holds a task or in what order.
    std::vector<std::string> shown()
    {
        auto all = column(*screen->fetchedResultsController());
        auto unsolved = column(*screen->unsolvedFetchedResultsController());
        all.insert(all.end(), unsolved.begin(), unsolved.end());
        std::sort(all.begin(), all.end());
        return all;
    }

    std::shared_ptr<NSManagedObject> searchList;
    std::shared_ptr<NSManagedObject> otherList;
};

} // namespace

TEST_F(SearchTest, TypingFiltersBothColumnsIgnoringCaseAndAccents)
{
    EXPECT_EQ(screen->viewSearchBar()->alpha(), 1);
    EXPECT_EQ(screen->viewSearchBar()->center().y, 22);
    EXPECT_EQ(shown(), (std::vector<std::string> { "CAFETERIA menu", "Café au lait", "green tea" }))
        << "the all-tasks list shows every list's tasks";

    driver.tap(screen->btnSearch());
    driver.advance(1);
    ASSERT_TRUE(screen->tfSearch());
    EXPECT_TRUE(screen->tfSearch()->isFirstResponder()) << "the keyboard hands the typing to the search field";

    // The settings' capitals are on: the keyboard types upper case.
    driver.typeText("  cafe");
    driver.settle();
    // The two leading spaces are trimmed and the letters arrive upper case, so the keyword is
    // CAFE. It matches Café au lait despite the accent, and CAFETERIA menu in the unsolved column.
    EXPECT_EQ(screen->searchKeyword(), std::string("CAFE"));
    EXPECT_EQ(shown(), (std::vector<std::string> { "CAFETERIA menu", "Café au lait" }));

    // CAFET no longer matches Café au lait, leaving only the unsolved task.
    driver.typeText("T");
    driver.settle();
    EXPECT_EQ(shown(), (std::vector<std::string> { "CAFETERIA menu" }));

    // Seven presses erase everything typed so far: two spaces, then c, a, f, e and T.
    driver.pressBackspace(7);
    driver.settle();
    EXPECT_EQ(shown().size(), 3u) << "an empty field shows everything again";

    // On return, the keyword is trimmed of the spaces on both sides and becomes the search
    // button's title, and the keyboard goes away.
    driver.typeText(" tea  ");
    driver.pressReturn();
    driver.advance(1);
    EXPECT_FALSE(screen->tfSearch()->isFirstResponder());
    EXPECT_EQ(screen->btnSearch()->titleForState(UIControlStateNormal), std::string("TEA"));
    EXPECT_EQ(shown(), (std::vector<std::string> { "green tea" }));
}

TEST_F(SearchTest, AKeywordFramedByAnyWhiteSpaceFindsWhatItNames)
{
    driver.tap(screen->btnSearch());
    driver.advance(1);
    ASSERT_TRUE(screen->tfSearch());
    // No-break, ideographic and typographic spaces come from other keyboards
    // and from pasted text.
    const std::string keywords[] = {
        "\u00A0cafe\u00A0",
        "\u3000cafe\u3000\u3000",
        "\u2003cafe\u2009",
        "\u202F cafe\u205F",
    };
    for (const std::string& keyword : keywords) {
        driver.typeText(keyword);
        driver.settle();
        EXPECT_EQ(screen->searchKeyword(), std::string("CAFE")) << keyword;
        EXPECT_EQ(shown(), (std::vector<std::string> { "CAFETERIA menu", "Café au lait" })) << keyword;
        // Counts the keyword with NSStringLength rather than its UTF-8 size, which gives each of
        // these spaces two or three bytes, so the backspaces match what the field holds.
        driver.pressBackspace(int(NSStringLength(keyword)));
        driver.settle();
        ASSERT_EQ(screen->tfSearch()->text(), "");
    }

    driver.typeText("\u3000tea\u00A0");
    driver.pressReturn();
    driver.advance(1);
    EXPECT_EQ(screen->btnSearch()->titleForState(UIControlStateNormal), std::string("TEA"));
    EXPECT_EQ(shown(), (std::vector<std::string> { "green tea" }));
}

TEST_F(SearchTest, ChoosingAnotherListEndsTheSearchAndHidesTheBar)
{
    driver.tap(screen->btnSearch());
    driver.advance(1);
    driver.typeText("tea");
    driver.settle();
    // Choosing another list mid-search must clear the keyword and the field and hide the bar,
    // leaving only that list's unsolved task.
    screen->onListTableViewControllerSelectTaskList(nullptr, otherList, true);
    driver.advance(1);
    EXPECT_EQ(screen->searchKeyword(), std::string());
    EXPECT_EQ(screen->tfSearch()->text(), "");
    EXPECT_EQ(screen->viewSearchBar()->alpha(), 0);
    EXPECT_EQ(screen->viewSearchBar()->center().y, 66);
    EXPECT_EQ(shown(), (std::vector<std::string> { "CAFETERIA menu" }));
}

TEST_F(SearchTest, TappingTheCurrentListClosesTheDrawerAndAnotherLeavesItOpen)
{
    // Starts from a drawer offset of 0. Choosing a list other than the current one keeps the
    // offset there, and choosing that same list again moves it to 160.
    screen->viewContent()->setContentOffset(CGPoint { 0, 0 });
    screen->onListTableViewControllerSelectTaskList(nullptr, otherList, true);
    driver.advance(1);
    EXPECT_EQ(screen->viewContent()->contentOffset().x, 0);
    screen->onListTableViewControllerSelectTaskList(nullptr, otherList, true);
    driver.advance(1);
    EXPECT_EQ(screen->viewContent()->contentOffset().x, 160);
}
