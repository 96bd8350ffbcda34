/*
 * Tests the first-run tutorial and guide screens. TutViewController lays its page images side by
 * side in a paging scroll view, and only the last page holds the start button. It hides the status
 * bar while shown and restores the earlier state when the start button dismisses it.
 * FirstGuideViewController's close button runs only a handler that has been set. A bundle JSON
 * file describes each page's art and words, and every horizontal arrow it draws must agree with
 * the side the words name.
 */
#include "AppDelegateTestsSupport.h"

#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/MainScreen/FirstGuideViewController.h"
#include "Classes/MainScreen/TutViewController.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIScrollView.h"
#include "support/AppTestAccess.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

using TutorialTest = AppDelegateTest;

// Only image-view subviews count as pages. Any other subview of the scroll view is skipped.
std::vector<std::shared_ptr<UIImageView>> pagesOf(const TutViewController& tutorial)
{
    std::vector<std::shared_ptr<UIImageView>> pages;
    for (auto& view : tutorial.scrollView()->subviews())
        if (auto page = std::dynamic_pointer_cast<UIImageView>(view))
            pages.push_back(page);
    return pages;
}

TEST_F(TutorialTest, ElevenPagesSideBySideAndOnlyTheLastCarriesAStartButtonOnScreen)
{
    launch();
    auto tutorial = std::dynamic_pointer_cast<TutViewController>(presented());
    ASSERT_TRUE(tutorial);
    auto pages = pagesOf(*tutorial);
    const std::vector<std::string> names = { "t1_tut1", "t1_tut2_a", "t1_tut2_b", "t1_tut3", "t1_tut4", "t1_tut5",
        "t1_tut6", "t1_tut7", "t1_tut8", "t1_tut9", "t1_tut10" };
    ASSERT_EQ(pages.size(), names.size());
    // Running total of page widths, so each page must start where the previous one ended, e.g. the
    // third page at x 640.
    double x = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(pages[i]->image());
        EXPECT_EQ(pages[i]->image()->name(), names[i]);
        EXPECT_EQ(pages[i]->frame(), CGRectMake(x, 0, 320, 480));
        x += pages[i]->frame().size.width;
        // A page carries the start button exactly when it has subviews. Only the last page may
        // have any.
        bool hasButton = !pages[i]->subviews().empty();
        EXPECT_EQ(hasButton, i + 1 == pages.size());
    }
    EXPECT_EQ(tutorial->scrollView()->contentSize(), CGSizeMake(x, 480));
    EXPECT_TRUE(tutorial->scrollView()->isPagingEnabled());

    // Paging to the end, the start button stands wholly on the screen.
    auto start = TutViewControllerTestAccess::startButton(*tutorial);
    EXPECT_EQ(start->superview(), pages.back());
    EXPECT_EQ(start->frame().origin.x, 41);
    // A swipe of 280 points moves the paging view by a single page, to offset 320, not further.
    driver.swipe(CGPointMake(300, 240), CGPointMake(20, 240));
    driver.advance(1);
    EXPECT_EQ(tutorial->scrollView()->contentOffset(), CGPointMake(320, 0));
    // x - 320 is the offset that shows the last page.
    tutorial->scrollView()->setContentOffset(CGPointMake(x - 320, 0));
    driver.settle();
    // The button's frame in screen coordinates must lie between y 0 and 480.
    CGRect onScreen = TestDriver::screenFrame(*start);
    EXPECT_GE(onScreen.origin.y, 0);
    EXPECT_LE(CGRectGetMaxY(onScreen), 480);
    EXPECT_TRUE(driver.isVisible(*start));
    driver.saveScreenshot("tutorial-last-page");
    tutorial->scrollView()->setContentOffset(CGPointMake(0, 0));
    driver.settle();
    driver.saveScreenshot("tutorial-first-page");
}

TEST_F(TutorialTest, TheStatusBarIsHiddenWhileItShowsAndThenGivenBackItsState)
{
    // Each pass uses its own driver and a fresh root controller, so the first pass's status-bar
    // state cannot carry into the second.
    for (bool hiddenBefore : { false, true }) {
        SCOPED_TRACE(hiddenBefore);
        TestDriver local;
        local.launchWithRootViewController(std::make_shared<UIViewController>());
        auto application = UIApplication::sharedApplication();
        application->setStatusBarHidden(hiddenBefore);
        auto root = application->keyWindow()->rootViewController();
        auto tutorial = std::make_shared<TutViewController>();
        root->presentViewController(tutorial, false, nullptr);
        local.settle();
        EXPECT_TRUE(application->isStatusBarHidden());
        // The tutorial remembers the state it found so it can give it back.
        EXPECT_EQ(tutorial->isStatusBarHidden(), hiddenBefore);
        // Without a delegate (opened from the settings) the start button
        // only takes the tutorial away.
        tutorial->scrollView()->setContentOffset(
            CGPointMake(tutorial->scrollView()->contentSize().width - 320, 0));
        local.tap(TutViewControllerTestAccess::startButton(*tutorial));
        local.advance(1);
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_EQ(application->isStatusBarHidden(), hiddenBefore);
    }
}

TEST_F(TutorialTest, TheGuidesCloseButtonRunsItsHandlerWhenThereIsOne)
{
    driver.launchWithRootViewController(std::make_shared<UIViewController>());
    auto root = UIApplication::sharedApplication()->keyWindow()->rootViewController();

    auto guide = std::make_shared<FirstGuideViewController>();
    // Showing takes 0.5 seconds, so the 0.5-second advance ends the animation before visibility is
    // checked.
    setAnimationDuration(*guide, 0.5);
    showViewController(*root, guide, true, nullptr);
    driver.advance(0.5);
    ASSERT_TRUE(driver.isVisible(*FirstGuideViewControllerTestAccess::closeButton(*guide)));
    driver.saveScreenshot("first-task-guide");
    // No handler: nothing happens.
    driver.tap(FirstGuideViewControllerTestAccess::closeButton(*guide));
    driver.advance(1);
    EXPECT_EQ(guide->parentViewController(), root);

    std::vector<FirstGuideViewController*> closed;
    // The handler hides the guide itself. The 0.6-second advance outlasts the 0.5-second animation
    // before removal is checked.
    guide->setSetCloseHandler([&](FirstGuideViewController* g) {
        closed.push_back(g);
        hideViewControllerAnimated(*g, true, nullptr);
    });
    driver.tap(FirstGuideViewControllerTestAccess::closeButton(*guide));
    driver.advance(0.6);
    // The handler must run once, with the guide it belongs to.
    EXPECT_EQ(closed, std::vector<FirstGuideViewController*> { guide.get() });
    EXPECT_FALSE(guide->parentViewController());
}

enum class Finger { None, Left, Right };

// The way the horizontal arrow drawn on a tutorial page points: an arrow is a
// line whose end carries a head (a polygon starting at the line's end).
Finger horizontalArrowOf(const nlohmann::json& art)
{
    Finger found = Finger::None;
    // Looks at each adjacent pair. Writing the bound as i + 1 < size also keeps an empty art list
    // out of the loop.
    for (size_t i = 0; i + 1 < art.size(); ++i) {
        const auto& line = art[i];
        const auto& head = art[i + 1];
        if (!line.contains("line") || !head.contains("polygon"))
            continue;
        const double x1 = line["line"][0], y1 = line["line"][1], x2 = line["line"][2], y2 = line["line"][3];
        const double tipX = head["polygon"][0][0], tipY = head["polygon"][0][1];
        // Skips sloped lines and heads that do not start at the line's end. E.g. line
        // [10,50,60,50] with a head starting at [60,50] passes and points Right.
        if (y1 != y2 || tipX != x2 || tipY != y2)
            continue;
        // A page with more than one horizontal arrow fails here, and the last one found is
        // returned.
        EXPECT_EQ(found, Finger::None) << "two horizontal arrows";
        found = x2 > x1 ? Finger::Right : Finger::Left;
    }
    return found;
}

// Every arrow shows the way the finger moves, as the page's words say. The
// first page asks for a swipe to the next page, which the finger makes
// leftwards; pages with no swipe carry no horizontal arrow.
TEST(TutorialPages, EachPagesArrowPointsWhereItsWordsMoveTheFinger)
{
    struct Case {
        const char* page;
        const char* words; // "" when the words name no side
        Finger finger;
    };
    const Case cases[] = {
        { "t1_tut1", "", Finger::Left },
        { "t1_tut3", "right", Finger::Right },
        { "t1_tut4", "left", Finger::Left },
        { "t1_tut8", "right", Finger::Right },
        { "t1_tut9", "left", Finger::Left },
    };
    // Reads the art description shipped in the bundle's resources.
    std::ifstream in(NSBundle::mainBundle().resourcePath() + "/images/app-screens.json");
    const auto images = nlohmann::json::parse(in)["images"];
    for (const char* page : TutViewController::kPages) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(images.contains(page));
        const auto& vars = images[page]["vars"];
        // Title and body are joined and lowercased. A missing key counts as "", so "Left" in a
        // title still matches "left".
        std::string words = vars.value("title", "") + " " + vars.value("body", "");
        std::transform(words.begin(), words.end(), words.begin(), [](unsigned char c) { return std::tolower(c); });
        const auto known = std::find_if(
            std::begin(cases), std::end(cases), [&](const Case& c) { return std::string(c.page) == page; });
        // Pages absent from the cases must name no side and draw no horizontal arrow.
        const Finger expected = known != std::end(cases) ? known->finger : Finger::None;
        const std::string side = known != std::end(cases) ? known->words : "";
        EXPECT_EQ(words.find("left") != std::string::npos, side == "left") << words;
        EXPECT_EQ(words.find("right") != std::string::npos, side == "right") << words;
        EXPECT_EQ(horizontalArrowOf(vars["art"]), expected);
    }
}

} // namespace
