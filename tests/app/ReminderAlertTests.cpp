/*
 * Drives the reminder alert that the main screen opens for a local reminder notification. The
 * tests build notifications with an optional type and task guid and open them through the shared
 * application or the launch options. They then find the alert as a child controller of the main
 * screen. They check which notifications open it, its full-size one-second fade, which buttons
 * show for repeating reminders, and how the text and list button are laid out. They also check
 * that its buttons report the task by guid to the delegate. Each test closes its alert without
 * animation so the next case starts with none.
 */
#include "AppDelegateTestsSupport.h"

#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Core/Util.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Classes/MainScreen/ReminderAlertViewController.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIFont.h"

#include <cmath>

namespace {

using ReminderAlertTest = AppDelegateTest;

// Puts the type and taskguid keys into the user info only when they are given, so a test can leave
// either one out. The tests look for the task's content, not this fixed alert body.
std::shared_ptr<UILocalNotification> notification(std::optional<std::string> type, std::optional<std::string> guid)
{
    auto n = std::make_shared<UILocalNotification>();
    UILocalNotificationUserInfo info;
    if (type)
        info["type"] = *type;
    if (guid)
        info["taskguid"] = *guid;
    n->setUserInfo(info);
    n->setAlertBody("task");
    return n;
}

// Returns the first reminder alert among the main screen's children, or null when none is open.
std::shared_ptr<ReminderAlertViewController> alertOver(const ZUMIViewController& mainScreen)
{
    for (auto& child : mainScreen.childViewControllers())
        if (auto alert = std::dynamic_pointer_cast<ReminderAlertViewController>(child))
            return alert;
    return nullptr;
}

// The guid of the first list of a kind, as the default lists made it.
std::string listGuid(const std::string& type)
{
    // Returns an empty string when no list of that type exists or the list has no guid.
    auto request = NSFetchRequest::fetchRequestWithEntityName("TaskList");
    request.setPredicate(NSPredicate::predicateWithFormat("type = %@", type));
    auto found = CoreObjectMgr::shareCoreObjectMgr()->managedObjectContext()->executeFetchRequest(request);
    return found && !found->empty() ? found->front()->stringValue("guid").value_or("") : "";
}

TEST_F(ReminderAlertTest, OnlyAReminderOfATaskThatStillExistsOpensTheAlert)
{
    settingsOfAnEarlierRun();
    addTask("UnsolvedTask", "exists");
    launch();
    struct Case {
        const char* name;
        std::optional<std::string> type, guid;
        bool opens;
    };
    // Only the exact type Reminder with the guid of an existing task opens the alert; a lowercase
    // type, the Today type, a missing key or an unknown guid does nothing. The existing task is an
    // UnsolvedTask, so the lookup is not limited to one kind of task.
    for (const Case& c : { Case { "reminder", "Reminder", "exists", true }, Case { "gone", "Reminder", "gone", false },
             Case { "today warning", "Today", "exists", false }, Case { "no type", std::nullopt, "exists", false },
             Case { "no guid", "Reminder", std::nullopt, false }, Case { "other type", "reminder", "exists", false } }) {
        SCOPED_TRACE(c.name);
        UIApplication::sharedApplication()->openLocalNotification(notification(c.type, c.guid));
        driver.settle();
        auto alert = alertOver(*mainScreen());
        ASSERT_EQ(alert != nullptr, c.opens);
        if (!alert)
            continue;
        // A full-size overlay fading in over a second.
        EXPECT_EQ(alert->view()->frame(), mainScreen()->view()->bounds());
        EXPECT_FALSE(actionPopup(*alert));
        EXPECT_DOUBLE_EQ(animationDuration(*alert), 1.0);
        driver.advance(1.0);
        EXPECT_DOUBLE_EQ(alert->view()->alpha(), 1);
        EXPECT_TRUE(showsLabel("task exists"));
        EXPECT_EQ(alert->delegate(), mainScreen());
        // Closed without animation so the next case starts with no alert over the main screen.
        hideViewControllerAnimated(*alert, false, nullptr);
    }
}

TEST_F(ReminderAlertTest, AReminderFiringWhileActiveAndOneTheAppWasLaunchedFromBothShow)
{
    settingsOfAnEarlierRun();
    addTask("TodayTask", "launch", [](NSManagedObject& t) { t.setValue("content", "from the launch"); });
    addTask("TodayTask", "running", [](NSManagedObject& t) { t.setValue("content", "while running"); });
    // The app is launched from a reminder, and the alert must appear exactly once after launch
    // over a main screen that is not hidden.
    launch({ { UIApplicationLaunchOptionsLocalNotificationKey, notification("Reminder", "launch") } });
    driver.advance(1);
    EXPECT_FALSE(mainScreen()->view()->isHidden());
    EXPECT_TRUE(showsLabel("from the launch"));
    long alerts = 0;
    for (auto& child : mainScreen()->childViewControllers())
        alerts += std::dynamic_pointer_cast<ReminderAlertViewController>(child) != nullptr;
    // Counts the alerts rather than taking the first one, so a second alert opened by the launch
    // would fail here; the view tree is dumped on failure.
    ASSERT_EQ(alerts, 1) << driver.dumpViewTree();
    hideViewControllerAnimated(*alertOver(*mainScreen()), false, nullptr);

    auto fired = notification("Reminder", "running");
    // Fires 120 s from now, so there is nothing at 119 s and the alert shows by 121 s.
    fired->setFireDate(NSDate::dateWithTimeIntervalSinceNow(120));
    UIApplication::sharedApplication()->scheduleLocalNotification(fired);
    driver.advance(119);
    EXPECT_FALSE(alertOver(*mainScreen()));
    driver.advance(2);
    EXPECT_TRUE(showsLabel("while running"));
}

TEST_F(ReminderAlertTest, KeepAndStopShowOnlyForARepeatingReminder)
{
    settingsOfAnEarlierRun();
    // One task for each repeat interval, from none to the largest, each named by its interval.
    for (int repeat : { 0, 3600, 86400, 604800, 2592000 })
        addTask("TodayTask", "r" + std::to_string(repeat),
            [&](NSManagedObject& t) { t.setValue("reminderrepeat", repeat); });
    launch();
    for (int repeat : { 0, 3600, 86400, 604800, 2592000 }) {
        SCOPED_TRACE(repeat);
        UIApplication::sharedApplication()->openLocalNotification(notification("Reminder", "r" + std::to_string(repeat)));
        driver.advance(1);
        auto alert = alertOver(*mainScreen());
        ASSERT_TRUE(alert);
        EXPECT_TRUE(driver.isVisible(*alert->btn_done()));
        EXPECT_TRUE(driver.isVisible(*alert->btn_category()));
        // Keep and stop show for any non-zero repeat and are hidden for zero, while done and
        // category always show.
        EXPECT_EQ(driver.isVisible(*alert->btn_keep()), repeat != 0);
        EXPECT_EQ(driver.isVisible(*alert->btn_stop()), repeat != 0);
        hideViewControllerAnimated(*alert, false, nullptr);
    }
}

TEST_F(ReminderAlertTest, TheTextGrowsAroundItsCentreLineAndTheListButtonKeepsItsGap)
{
    settingsOfAnEarlierRun();
    // Three lengths: one phrase, three copies of it, and forty copies, which must be cut to
    // kTextHeight.
    const std::string word = "Remember the milk ";
    std::string longest;
    for (int i = 0; i < 40; ++i)
        longest += word;
    int n = 0;
    for (const std::string& text : { std::string("Milk"), word + word + word, longest })
        addTask("TodayTask", "t" + std::to_string(n++), [&](NSManagedObject& t) { t.setValue("content", text); });
    launch();
    // The lists exist once the main screen has loaded.
    for (int i = 0; i < n; ++i)
        CoreObjectMgr::shareCoreObjectMgr()->entityWithGuid("t" + std::to_string(i), "Task")->setValue("list", listGuid("WORK"));
    // Starts far below any frame so the first comparison passes; after that, each longer text must
    // lift the list button higher.
    double previousCategoryY = 1e9;
    for (int i = 0; i < n; ++i) {
        UIApplication::sharedApplication()->openLocalNotification(notification("Reminder", "t" + std::to_string(i)));
        driver.advance(1);
        auto alert = alertOver(*mainScreen());
        ASSERT_TRUE(alert);
        const double H = alert->view()->frame().size.height;
        auto label = alert->lb_text();
        // The expected height is measured under the same limits as the label: a fixed width, at
        // most kTextHeight, and tail truncation.
        const double textH = sizeWithFont(*label->text(), label->font(),
            CGSizeMake(ReminderAlertViewController::kTextWidth, ReminderAlertViewController::kTextHeight),
            NSLineBreakByTruncatingTail)
                                 .height;
        // The label's centre stays at H - 330 whatever the text, so the text grows up and down
        // equally. The list button's bottom sits 20 points above the top of the text, at H - 330 -
        // textH / 2 - 20.
        EXPECT_DOUBLE_EQ(label->center().y, H - 330);
        auto category = alert->view_category();
        EXPECT_DOUBLE_EQ(CGRectGetMaxY(category->frame()), H - 330 - textH / 2 - 20);
        EXPECT_LT(category->frame().origin.y, previousCategoryY);
        previousCategoryY = category->frame().origin.y;
        EXPECT_LE(textH, ReminderAlertViewController::kTextHeight);
        EXPECT_EQ(label->lineBreakMode(), NSLineBreakByTruncatingTail);
        EXPECT_EQ(alert->btn_category()->currentTitle(), "WORK");
        if (i == 0)
            driver.saveScreenshot("reminder-alert");
        hideViewControllerAnimated(*alert, false, nullptr);
    }
}

// Records what the alert reports, and lets the test decide which reports it
// answers.
class RecordingAlertDelegate : public NSObject, public ReminderAlertViewControllerDelegate {
public:
    // Records each report in order, as "category <guid>" or "done <guid>".
    std::vector<std::string> calls;
    // Starts true, so a false value after the taps shows that the category report carried a null
    // list.
    bool reportedAList = true;
    void onReminderAlertViewControllerCategoryWithTask(UIViewController*, const std::string& guid,
        const std::shared_ptr<NSManagedObject>& taskList) override
    {
        calls.push_back("category " + guid);
        reportedAList = taskList != nullptr;
    }
    void onReminderAlertViewControllerDoneWithTask(UIViewController*, const std::string& guid) override
    {
        calls.push_back("done " + guid);
    }
};

TEST_F(ReminderAlertTest, EachButtonReportsTheTaskByGuidAndAMissingListReportsNone)
{
    settingsOfAnEarlierRun();
    // The task points at a list that no longer exists and repeats daily, so the keep and stop
    // buttons are shown and can be tapped.
    addTask("TodayTask", "orphan", [](NSManagedObject& t) {
        t.setValue("list", "a list deleted since");
        t.setValue("reminderrepeat", 86400);
    });
    launch();
    auto recorder = std::make_shared<RecordingAlertDelegate>();
    // Built by hand, not from a notification, so that the recording delegate takes the main
    // screen's place. The alert holds the delegate only weakly, so recorder must stay alive for
    // the whole test.
    auto alert = std::make_shared<ReminderAlertViewController>();
    auto task = CoreObjectMgr::shareCoreObjectMgr()->entityWithGuid("orphan", "Task");
    alert->setTask(task);
    alert->setTaskList(mainScreen()->taskListFromTask(task));
    alert->setDelegate(std::weak_ptr<ReminderAlertViewControllerDelegate>(recorder));
    showViewController(*mainScreen(), alert, false, nullptr);
    driver.settle();
    // With no list, the category button has no title at all.
    EXPECT_FALSE(alert->btn_category()->currentTitle());

    driver.tap(alert->btn_category());
    driver.tap(alert->btn_done());
    // Keep and stop are not answered by this delegate: they do nothing.
    driver.tap(alert->btn_keep());
    driver.tap(alert->btn_stop());
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "category orphan", "done orphan" }));
    EXPECT_FALSE(recorder->reportedAList);
    EXPECT_TRUE(alertOver(*mainScreen()));
}

// The fault mended: the alert holds the task's guid, so an answer reaches
// the task even after the expiry pass replaced its record, and a task
// deleted meanwhile is left alone.
TEST_F(ReminderAlertTest, AnAnswerFindsTheTaskAgainUnderAnyKindAndDoesNothingOnceItIsGone)
{
    settingsOfAnEarlierRun();
    addTask("TodayTask", "moving", [](NSManagedObject& t) {
        t.setValue("reminder", true);
        t.setValue("remindertime", NSDate(kTestStartTime + 30));
    });
    addTask("TodayTask", "deleted");
    launch();
    auto mgr = CoreObjectMgr::shareCoreObjectMgr();

    UIApplication::sharedApplication()->openLocalNotification(notification("Reminder", "moving"));
    driver.advance(1);
    auto alert = alertOver(*mainScreen());
    ASSERT_TRUE(alert);
    // The record is replaced by one of another kind while the alert is up.
    auto old = mgr->entityWithGuid("moving", "Task");
    auto unsolved = mgr->managedObjectContext()->insertNewObjectForEntityForName("UnsolvedTask");
    Util::copyWithTodayTask(old, unsolved);
    mgr->deleteObject(old);
    mgr->save();
    // Done finds the task again by guid under its new kind, turns it into a DoneTask with its
    // reminder cleared, and closes the alert.
    driver.tap(alert->btn_done());
    driver.advance(1);
    auto done = mgr->entityWithGuid("moving", "Task");
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->isEntity("DoneTask"));
    EXPECT_EQ(done->boolValue("reminder"), false);
    EXPECT_FALSE(alertOver(*mainScreen()));

    UIApplication::sharedApplication()->openLocalNotification(notification("Reminder", "deleted"));
    driver.advance(1);
    alert = alertOver(*mainScreen());
    ASSERT_TRUE(alert);
    // The second task is deleted while its alert is open, and the DoneTask count is taken
    // afterwards so any new DoneTask would show up in it.
    mgr->deleteObject(mgr->entityWithGuid("deleted", "Task"));
    mgr->save();
    const size_t doneBefore = mgr->managedObjectContext()
                                  ->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName("DoneTask"))
                                  ->size();
    driver.tap(alert->btn_done());
    driver.advance(1);
    EXPECT_FALSE(alertOver(*mainScreen()));
    // Done closes the alert but neither recreates the deleted task nor adds a DoneTask.
    EXPECT_FALSE(mgr->entityWithGuid("deleted", "Task"));
    EXPECT_EQ(mgr->managedObjectContext()->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName("DoneTask"))->size(),
        doneBefore);
}

} // namespace
