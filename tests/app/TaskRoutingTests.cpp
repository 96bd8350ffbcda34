/*
 * Tests where the main screen sends user actions: the tab bar's text and voice buttons, the
 * long-hold menu and its move strip, the row reminder button, and the location and microphone
 * permission checks. TaskRoutingTest adds helpers that find a tab button, the hold menu on screen
 * and the presented controller. With these, each test checks what opened, its delegate, its
 * context, its layer speed and what was saved. Editors for new tasks work in
 * screen->addingManagedObjectContext(), which the tests expect to be cleared once the editor
 * commits or closes; editors for stored tasks work on the record itself.
 */
#include "tests/app/MainScreenTestSupport.h"

#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Editors/AddNoteViewController.h"
#include "Classes/Editors/AddReminderViewController.h"
#include "Classes/Editors/AddTextViewController.h"
#include "Classes/Editors/AddVoiceViewController.h"
#include "Classes/MainScreen/TaskLongHoldViewController.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/CoreLocation/CLLocationManager.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UITextView.h"

#include <thread>

namespace {

class TaskRoutingTest : public MainScreenTest {
public:
    // The first-task guide setting is set before launch, then the screen is settled so it is idle
    // before the test begins.
    void launchSettled()
    {
        settings->setIsFirstTaskGuide(true);
        launch();
        driver.settle();
    }

    // The tab bar's buttons in their order: text, voice, photo, settings.
    std::shared_ptr<UIView> tabButton(size_t index)
    {
        std::vector<std::shared_ptr<UIView>> buttons;
        for (auto& view : screen->viewTab()->subviews())
            if (std::dynamic_pointer_cast<UIButton>(view))
                buttons.push_back(view);
        return buttons.at(index);
    }

    // Returns the first child controller that is a hold menu, or nullptr when no menu is shown.
    std::shared_ptr<TaskLongHoldViewController> menu()
    {
        for (auto& child : screen->childViewControllers())
            if (auto shown = std::dynamic_pointer_cast<TaskLongHoldViewController>(child))
                return shown;
        return nullptr;
    }

    // Holds the row for 0.7 seconds, the same length the row tests use for a hold, and may return
    // nullptr if no menu opened.
    std::shared_ptr<TaskLongHoldViewController> holdRow(const std::string& content)
    {
        driver.hold(rowOf(content), 0.7);
        driver.advance(1);
        return menu();
    }

    // Gives nullptr both when nothing is presented and when the presented controller is of another
    // type.
    template <class T>
    std::shared_ptr<T> presented()
    {
        return std::dynamic_pointer_cast<T>(screen->presentedViewController());
    }

    void dismissPresented()
    {
        screen->dismissViewControllerAnimated(false, nullptr);
        driver.settle();
    }

    // An alert counts as shown only when its title, its message and an OK button can all be found
    // as text.
    bool showsAlert(const std::string& title, const std::string& message)
    {
        return driver.findByText(title) && driver.findByText(message) && driver.findByText("OK");
    }
};

TEST_F(TaskRoutingTest, TextButtonOpensAFastNewTaskEditorWhoseConfirmationCommits)
{
    // All-caps is off so the column is expected to show the typed text as typed.
    settings->setIsAllCaps(false);
    launchSettled();
    driver.tap(tabButton(0));
    driver.advance(1);
    auto editor = presented<AddTextViewController>();
    ASSERT_TRUE(editor) << driver.dumpViewTree();
    EXPECT_FALSE(editor->editmode());
    EXPECT_EQ(editor->delegate(), screen);
    // Fast editors are checked by a layer speed of 2.5; the note editor, checked below, runs at
    // speed 1.
    EXPECT_DOUBLE_EQ(editor->view()->layer()->speed(), 2.5);
    ASSERT_TRUE(editor->task());
    // The new task lives in the separate adding context, so the store stays empty until the
    // confirmation.
    EXPECT_EQ(editor->task()->managedObjectContext(), screen->addingManagedObjectContext().get());
    EXPECT_TRUE(records("Task").empty()) << "nothing is stored before the confirmation";

    driver.tap(editor->tv_text());
    driver.typeText("Buy milk");
    driver.tap(editor->btn_add());
    driver.advance(1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // Committing clears both the presented editor and the adding context.
    EXPECT_EQ(screen->addingManagedObjectContext(), nullptr);
    EXPECT_EQ(column(*screen->fetchedResultsController()), std::vector<std::string> { "Buy milk" });

    // Closing instead leaves nothing behind.
    driver.tap(tabButton(0));
    driver.advance(1);
    editor = presented<AddTextViewController>();
    ASSERT_TRUE(editor);
    driver.tap(editor->tv_text());
    driver.typeText("Never mind");
    driver.tap(editor->btn_close());
    driver.advance(1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(screen->addingManagedObjectContext(), nullptr);
    // Closing discarded "Never mind", so only the committed task is stored.
    EXPECT_EQ(records("Task").size(), 1u);
}

TEST_F(TaskRoutingTest, LongHoldMenuSlidesUpAndEachButtonOpensItsScreen)
{
    launchSettled();
    addTask({ .content = "Held", .note = "the note" });
    driver.settle();
    auto shown = holdRow("Held");
    ASSERT_TRUE(shown) << driver.dumpViewTree();
    // The menu is shown as an action popup with a 0.25-second animation, on the main context, for
    // the held task.
    EXPECT_TRUE(actionPopup(*shown));
    EXPECT_DOUBLE_EQ(animationDuration(*shown), 0.25);
    EXPECT_EQ(shown->managedObjectContext(), context);
    EXPECT_EQ(shown->task()->stringValue("content"), "Held");
    EXPECT_EQ(shown->delegate(), screen);

    // Each case names the menu button to tap and a check that runs after the tap.
    struct Case {
        const char* name;
        std::shared_ptr<UIButton> (*button)(TaskLongHoldViewController&);
        std::function<void(TaskRoutingTest&)> check;
    };
    const Case cases[] = {
        { "edit", [](TaskLongHoldViewController& m) { return m.btn_edit(); },
            [](TaskRoutingTest& t) {
                auto editor = t.presented<AddTextViewController>();
                ASSERT_TRUE(editor);
                EXPECT_TRUE(editor->editmode());
                EXPECT_EQ(editor->task(), t.taskNamed("Held")) << "the stored record";
                EXPECT_DOUBLE_EQ(editor->view()->layer()->speed(), 2.5);
                EXPECT_EQ(t.screen->addingManagedObjectContext(), nullptr);
            } },
        { "note", [](TaskLongHoldViewController& m) { return m.btn_note(); },
            [](TaskRoutingTest& t) {
                auto editor = t.presented<AddNoteViewController>();
                ASSERT_TRUE(editor);
                EXPECT_EQ(editor->note(), "the note");
                EXPECT_EQ(editor->task(), t.taskNamed("Held"));
                EXPECT_EQ(editor->delegate(), t.screen);
                EXPECT_DOUBLE_EQ(editor->view()->layer()->speed(), 1);
            } },
        { "close", [](TaskLongHoldViewController& m) { return m.btn_hide(); },
            [](TaskRoutingTest& t) { EXPECT_EQ(t.screen->presentedViewController(), nullptr); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that closed the menu makes the next case hold the row again.
        auto opened = menu() ? menu() : holdRow("Held");
        ASSERT_TRUE(opened);
        driver.tap(c.button(*opened));
        driver.advance(1);
        EXPECT_EQ(menu(), nullptr) << "the menu is hidden first";
        c.check(*this);
        // Dismissing here makes sure the next case starts with nothing presented.
        dismissPresented();
    }
}

// A kind is a pointer to a string, so a different string object that reads "edit" is not the edit
// kind; like move, it only hides the menu and presents nothing.
TEST_F(TaskRoutingTest, MenuKindsAreComparedByIdentityAndMoveOnlyHidesTheMenu)
{
    launchSettled();
    addTask({ .content = "Held" });
    driver.settle();
    static const std::string lookalikeEdit = "edit";
    for (LongHoldType type : { kLongHoldTypeMove, static_cast<LongHoldType>(&lookalikeEdit) }) {
        SCOPED_TRACE(*type);
        auto shown = holdRow("Held");
        ASSERT_TRUE(shown);
        screen->onTaskLongHoldViewControllerType(shown.get(), type);
        driver.advance(1);
        EXPECT_EQ(menu(), nullptr);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
}

TEST_F(TaskRoutingTest, MovingThroughTheStripSavesTheListAndTheTaskLeavesTheColumns)
{
    settings->setIsFirstTaskGuide(true);
    launch();
    driver.settle();
    addTask({ .content = "Moving" });
    addTask({ .content = "Staying" });
    driver.settle();
    auto shown = holdRow("Moving");
    ASSERT_TRUE(shown);
    driver.tap(shown->btn_move());
    driver.advance(1);
    auto strip = shown->strip();
    ASSERT_TRUE(strip);
    std::shared_ptr<UIView> first;
    for (auto& view : strip->subviews())
        if (std::dynamic_pointer_cast<UIButton>(view) && !first)
            first = view;
    ASSERT_TRUE(first);
    auto target = shown->datas().at(first->tag()).taskList;
    ASSERT_TRUE(target);
    // The target must differ from the current list, or the move could not be seen.
    ASSERT_NE(target->stringValue("guid"), screen->currentTaskList()->stringValue("guid"));

    driver.tap(first);
    driver.advance(1);
    EXPECT_EQ(menu(), nullptr);
    auto moved = taskNamed("Moving");
    EXPECT_EQ(moved->stringValue("list"), target->stringValue("guid"));
    EXPECT_FALSE(context->hasChanges()) << "saved";
    EXPECT_EQ(column(*screen->fetchedResultsController()), std::vector<std::string> { "Staying" });
    const std::string name = target->stringValue("name").value_or("?");
    // Each caption counts one task: the moved one in the target, "Staying" in the current list.
    EXPECT_EQ(listCaption(target), name + " (1)") << "the column counts the moved task";
    const std::string from = screen->currentTaskList()->stringValue("name").value_or("?");
    EXPECT_EQ(listCaption(screen->currentTaskList()), from + " (1)");
}

TEST_F(TaskRoutingTest, RowReminderButtonOpensAFastReminderEditor)
{
    launchSettled();
    addTask({ .content = "Remind me" });
    driver.settle();
    auto row = rowOf("Remind me");
    ASSERT_TRUE(row);
    CGRect frame = TestDriver::screenFrame(*row);
    CGPoint centre { frame.origin.x + 75, frame.origin.y + frame.size.height / 2 };
    // A left swipe opens the panel that holds the reminder button.
    driver.swipe(centre, CGPoint { centre.x - 70, centre.y });
    driver.advance(1);
    driver.tapAccessibilityLabel(TaskTableViewCell::kReminderLabel);
    driver.advance(1);
    auto editor = presented<AddReminderViewController>();
    ASSERT_TRUE(editor) << driver.dumpViewTree();
    EXPECT_EQ(editor->task(), taskNamed("Remind me"));
    EXPECT_EQ(editor->delegate(), screen);
    EXPECT_DOUBLE_EQ(editor->view()->layer()->speed(), 2.5);

    // The main screen plays the editor's sounds.
    driver.tap(editor->btn_everyDay());
    driver.advance(1);
    ASSERT_FALSE(playedEffectSounds().empty());
    EXPECT_EQ(playedEffectSounds().back().name, "select_hour_day");
}

// The reminder editor opened from inside the text editor must also play its sound through the main
// screen, exactly once per tap.
TEST_F(TaskRoutingTest, ReminderEditorOfTheTextEditorSoundsThroughTheMainScreen)
{
    launchSettled();
    driver.tap(tabButton(0));
    driver.advance(1);
    auto editor = presented<AddTextViewController>();
    ASSERT_TRUE(editor);
    driver.tap(editor->btn_reminder());
    driver.advance(1);
    auto reminder = std::dynamic_pointer_cast<AddReminderViewController>(editor->presentedViewController());
    ASSERT_TRUE(reminder) << driver.dumpViewTree();
    const auto before = playedEffectSounds().size();
    driver.tap(reminder->btn_everyWeek());
    driver.advance(1);
    ASSERT_EQ(playedEffectSounds().size(), before + 1);
    EXPECT_EQ(playedEffectSounds().back().name, "select_hour_day");
}

TEST_F(TaskRoutingTest, LocationPermissionAnswersAndAlerts)
{
    launchSettled();
    struct Case {
        const char* name;
        bool enabled;
        CLAuthorizationStatus status;
        bool allowed;
        const char* title;
    };
    // Authorised and never-asked return true with no alert. Services off, restricted and denied
    // return false and show an alert that names the settings path.
    const Case cases[] = {
        { "authorised", true, kCLAuthorizationStatusAuthorized, true, nullptr },
        { "never asked", true, kCLAuthorizationStatusNotDetermined, true, nullptr },
        { "services off", false, kCLAuthorizationStatusAuthorized, false, "LOCATION SERVICES DISABLED" },
        { "restricted", true, kCLAuthorizationStatusRestricted, false, "PERMISSION DENIED" },
        { "denied", true, kCLAuthorizationStatusDenied, false, "PERMISSION DENIED" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLLocationManager::setLocationServicesEnabled(c.enabled);
        CLLocationManager::setAuthorizationStatus(c.status);
        EXPECT_EQ(screen->checkLocationPermisssion(), c.allowed);
        driver.advance(1);
        if (!c.title) {
            EXPECT_FALSE(driver.findByText("OK"));
            continue;
        }
        EXPECT_TRUE(showsAlert(c.title, "Settings > Privacy > Location Services")) << driver.dumpViewTree();
        // The alert is dismissed so the next case starts with none on screen.
        driver.tapText("OK");
        driver.advance(1);
        EXPECT_FALSE(driver.findByText("OK"));
    }
}

TEST_F(TaskRoutingTest, VoiceButtonAsksForTheMicrophoneAndOpensTheVoiceScreenOnlyWhenGranted)
{
    launchSettled();
    for (bool grants : { true, false }) {
        SCOPED_TRACE(grants ? "granted" : "denied");
        auto session = AVAudioSession::sharedInstance();
        // The permission is reset to undetermined on each pass so the request is made again and
        // gets the set answer.
        session->setRecordPermission(AVAudioSessionRecordPermissionUndetermined);
        session->setRecordPermissionAnswer(grants);
        driver.tap(tabButton(1));
        driver.advance(1);

        auto voice = std::dynamic_pointer_cast<AddVoiceViewController>(screen->presentedViewController());
        if (grants) {
            ASSERT_TRUE(voice);
            ASSERT_TRUE(voice->task());
            ASSERT_TRUE(voice->taskData());
            EXPECT_EQ(voice->task()->managedObjectContext(), screen->addingManagedObjectContext().get());
            EXPECT_TRUE(voice->taskData()->isEntity("TaskData"));
            // The voice task, in the adding context, names its new TaskData record through its
            // sound field.
            EXPECT_EQ(voice->task()->stringValue("sound"), voice->taskData()->stringValue("guid"));
            // The delegate is compared as a raw TaskDelegate pointer, since that is the type the
            // voice screen holds it as.
            EXPECT_EQ(voice->delegate().get(), static_cast<TaskDelegate*>(screen.get()));
            EXPECT_DOUBLE_EQ(voice->view()->layer()->speed(), 2.5);
            voice->onClose(nullptr);
            driver.advance(1);
        } else {
            EXPECT_FALSE(voice);
        }
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        EXPECT_EQ(screen->addingManagedObjectContext(), nullptr);
        // The microphone alert appears exactly when the answer was a refusal.
        EXPECT_EQ(showsAlert("PERMISSION DENIED", "Settings > Privacy > Microphone"), !grants);
        if (!grants) {
            driver.tapText("OK");
            driver.advance(1);
        }
    }

    // The handler hears the answer on the main thread, the refusal too.
    std::vector<std::pair<bool, bool>> answers;
    AVAudioSession::sharedInstance()->setRecordPermissionAnswer(false);
    AVAudioSession::sharedInstance()->setRecordPermission(AVAudioSessionRecordPermissionUndetermined);
    // Each answer is recorded as the granted flag and whether the handler ran on the thread that
    // started the test.
    const auto mainThread = std::this_thread::get_id();
    screen->checkMicPermisssion([&](bool granted) { answers.emplace_back(granted, std::this_thread::get_id() == mainThread); });
    driver.advance(1);
    EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>> { { false, true } }));
}

} // namespace
