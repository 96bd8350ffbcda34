/*
 * Shows the alert kit's alerts, action sheet, progress message and slide-up popup over a window
 * dressed with a header and task rows, and saves a picture of each. SetUp builds that background
 * once per test. Each test then shows one screen, lets the driver's clock run, and calls save.
 * save checks through the view tree that every named text stands whole on the 320 by 480 screen
 * before it writes the picture. Each alert is dismissed without animation before the next one is
 * shown.
 */
#include "AlertTestsSupport.h"

#include "Classes/Core/BlockActionSheet.h"
#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/ProgressHUD.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Core/Util.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"

#include <filesystem>

namespace {

// Screens of the alert kit saved into the build folder's screenshots/ for a
// person to look at; each is checked, through the view tree, to show what
// its picture is meant to.
class ScreenshotTest : public AlertKitTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, since every line below draws on its window.
        AlertKitTest::SetUp();
        // Something to dim: a header and a column of rows.
        window->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
        auto header = std::make_shared<UIView>(CGRectMake(0, 0, 320, 44));
        header->setBackgroundColor(UIColor::colorWithRed(0.16, 0.5, 0.73, 1));
        window->addSubview(header);
        auto title = std::make_shared<UILabel>(CGRectMake(0, 0, 320, 44));
        title->setText("TODAY");
        title->setTextAlignment(NSTextAlignmentCenter);
        title->setTextColor(UIColor::whiteColor());
        title->setFont(UIFont::fontWithName("Futura-Medium", 20));
        header->addSubview(title);
        const char* tasks[] = { "Buy milk", "Call the plumber", "Book the train tickets", "Return the library books",
            "Water the plants", "Send the invoice" };
        // Rows start 10 below the 44-point header and step by 54, so the six rows sit at 54, 108,
        // 162, 216, 270 and 324. The last one ends at 368, inside the 480-point screen.
        double y = 54;
        for (const char* text : tasks) {
            auto row = std::make_shared<UILabel>(CGRectMake(10, y, 300, 44));
            row->setText(text);
            row->setBackgroundColor(UIColor::whiteColor());
            row->setFont(UIFont::fontWithName("Futura-CondensedMedium", 18));
            window->addSubview(row);
            y += 54;
        }
    }

    // Saves the picture once everything it must show stands on screen,
    // whole: each text as a visible label or button title, inside the window.
    void save(const std::string& name, const std::vector<std::string>& shows)
    {
        // Tags every failure below with the picture's name, since one test saves several pictures.
        SCOPED_TRACE(name);
        for (const std::string& text : shows) {
            auto view = driver.findByText(text);
            // A fatal failure here returns from save alone and skips that picture. It prints the
            // view tree so the log shows what was on screen instead.
            ASSERT_TRUE(view) << "no visible \"" << text << "\"\n" << driver.dumpViewTree();
            const CGRect frame = TestDriver::screenFrame(*view);
            // The visible rect equals the frame only when no ancestor clips the view. The next
            // check then keeps the view inside the screen.
            EXPECT_EQ(TestDriver::visibleRect(*view), frame) << text << " is cut";
            EXPECT_EQ(CGRectIntersection(frame, CGRectMake(0, 0, 320, 480)), frame) << text << " is off the screen";
        }
        std::string path = driver.saveScreenshot(name);
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    // Whether the overlay dims the screen over the window behind it.
    bool dimmed() const { return driver.isVisible(*overlay); }
};

TEST_F(ScreenshotTest, AlertKitScreens)
{
    auto alert = BlockAlertView::alertWithTitle("DELETE", "Delete this task and its voice memo? This cannot be undone.");
    alert->setCancelButtonWithTitle("CANCEL", nullptr);
    alert->setDestructiveButtonWithTitle("DELETE", nullptr);
    alert->show();
    // Lets the showing run on the driver's clock before anything is looked for.
    driver.advance(0.3);
    save("alert-two-buttons",
        { "DELETE", "Delete this task and its voice memo? This cannot be undone.", "CANCEL" });
    EXPECT_TRUE(dimmed());
    // Dismissed without animation so the next alert starts on a screen holding no other alert.
    alert->dismissWithClickedButtonIndex(0, false);

    alert = BlockAlertView::alertWithTitle("BACKUP", "Back up all lists and tasks to your cloud folder now?");
    alert->setGreenButtonWithTitle("BACK UP NOW", nullptr);
    alert->setYellowButtonWithTitle("RESTORE FROM BACKUP", nullptr);
    alert->addButtonWithTitle("CANCEL", nullptr);
    alert->show();
    driver.advance(0.3);
    save("alert-three-buttons",
        { "BACKUP", "Back up all lists and tasks to your cloud folder now?", "BACK UP NOW", "RESTORE FROM BACKUP",
            "CANCEL" });
    EXPECT_TRUE(dimmed());
    alert->dismissWithClickedButtonIndex(0, false);

    // No caller asks for it, but the overlay can dim with a vignette.
    alert = BlockAlertView::alertWithTitle("SAVED", std::nullopt);
    alert->setVignetteBackground(true);
    alert->setCancelButtonWithTitle("OK", nullptr);
    alert->show();
    driver.advance(0.3);
    save("alert-vignette", { "SAVED", "OK" });
    EXPECT_TRUE(overlay->vignetteBackground());
    alert->dismissWithClickedButtonIndex(0, false);

    auto sheet = BlockActionSheet::sheetWithTitle("Choose an account");
    sheet->addButtonWithTitle("@zumi_team", nullptr);
    sheet->addButtonWithTitle("@another_account", nullptr);
    sheet->setCancelButtonWithTitle("Cancel", nullptr);
    sheet->showInView(window);
    driver.advance(0.5);
    save("action-sheet", { "Choose an account", "@zumi_team", "@another_account", "Cancel" });
    sheet->dismissWithClickedButtonIndex(-1, false);

    Util::showHUDWithText("Loading...", 0);
    driver.advance(0.3);
    save("progress-message", { "Loading..." });
    // Swaps the message's text. After 0.2 seconds the new text is checked and pictured, and after
    // two more seconds the overlay must be hidden.
    Util::hideHUDWithText("Followed", 0.8);
    driver.advance(0.2);
    save("progress-message-text", { "Followed" });
    driver.advance(2);
    EXPECT_TRUE(overlay->isHidden());
}

TEST_F(ScreenshotTest, PopupOverItsParent)
{
    auto parent = std::make_shared<UIViewController>();
    parent->view()->setFrame(window->bounds());
    // A clear parent keeps the task rows visible behind the popup in the picture.
    parent->view()->setBackgroundColor(UIColor::clearColor());
    window->addSubview(parent->view());
    auto popup = std::make_shared<UIViewController>();
    popup->view()->setFrame(CGRectMake(0, 0, 320, 180));
    popup->view()->setBackgroundColor(UIColor::colorWithWhite(0.2, 1));
    auto label = std::make_shared<UILabel>(CGRectMake(0, 20, 320, 30));
    label->setText("ADD TO TASK");
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setTextColor(UIColor::whiteColor());
    label->setFont(UIFont::fontWithName("Futura-Medium", 18));
    popup->view()->addSubview(label);
    setActionPopup(*popup, true);
    // The driver advances exactly this long below, so the slide has just finished when the frame
    // is read: 480 minus the popup's 180 puts its top at 300.
    setAnimationDuration(*popup, 0.25);
    showViewController(*parent, popup, true, nullptr);
    driver.advance(0.25);
    // Flush with the bottom of its parent, whole.
    EXPECT_EQ(TestDriver::screenFrame(*popup->view()), CGRectMake(0, 300, 320, 180));
    save("popup-slide-up", { "ADD TO TASK" });
}

} // namespace
