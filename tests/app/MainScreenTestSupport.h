#pragma once

#include "Classes/Core/BlockBackground.h"
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/Util.h"
#include "Classes/MainScreen/ContentScrollView.h"
#include "Classes/MainScreen/TaskTableViewCell.h"
#include "Classes/MainScreen/ZUMIViewController.h"
#include "Platform/Foundation/NSProcessInfo.h"
#include "support/AppTestAccess.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"
#include "support/FetchedResultsChecker.h"
#include "tests/app/RecordedEffectSounds.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a seeded task looks like; unset fields stay unset in the store.
struct SeedTask {
    std::string entity = "TodayTask";
    std::string content = "Task";
    std::int64_t priority = 0;
    std::int64_t due = 24;
    // Seconds relative to the test's start time.
    double age = 0;
    bool expanded = false;
    bool reminder = false;
    std::optional<double> reminderIn;
    std::int64_t reminderRepeat = 0;
    std::string image;
    std::string sound;
    std::string note;
};

// A dozen tasks of mixed priorities: one expanded, one locked, one with a
// reminder, one that runs out 120 s after the start, four Unsolved and one
// done. The seed store of the README holds these.
inline std::vector<SeedTask> busyDayTasks()
{
    return {
        { .content = "Call the plumber about the kitchen tap", .priority = 2, .age = -600 },
        { .content = "Pay the electricity bill", .priority = 2, .age = -3000 },
        { .content = "Buy milk, eggs and a loaf of bread on the way home", .priority = 1, .age = -900,
            .expanded = true, .note = "oat milk" },
        { .content = "Book dentist appointment", .priority = 1, .due = 0, .age = -7200 },
        { .content = "Reply to Mina's email", .age = -1200, .reminder = true, .reminderIn = 3600 },
        { .content = "Water the plants", .age = -4000 },
        { .content = "Gym at 7", .due = 48, .age = -5000 },
        { .content = "Leave for the station", .due = 24, .age = -86400 + 120 },
        { .entity = "UnsolvedTask", .content = "Renew passport", .priority = 2, .age = -90000 },
        { .entity = "UnsolvedTask", .content = "Fix the bike's back light", .priority = 1, .age = -100000 },
        { .entity = "UnsolvedTask", .content = "Return library books", .age = -95000 },
        { .entity = "UnsolvedTask", .content = "Clean the fridge", .age = -210000 },
        { .entity = "DoneTask", .content = "Send the birthday card", .age = -20000 },
    };
}

// The main screen on a fresh store in a fresh home folder, shown as the key
// window's root on the headless host and the virtual clock.
class MainScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        settings = ConfigureInfo::shareAppConfigureInfo();
        settings->setFontName(std::string("Futura-CondensedMedium"));
        mgr = CoreObjectMgr::shareCoreObjectMgr();
        context = mgr->managedObjectContext();
        routeEffectSounds(sounds);
    }
    void TearDown() override { screen.reset(); }

public:
    const std::vector<RecordedEffectSounds::Sound>& playedEffectSounds() const { return sounds->played; }

    // Inserts and saves the task; `list` defaults to the current list's guid.
    std::shared_ptr<NSManagedObject> addTask(const SeedTask& seed, std::optional<std::string> list = std::nullopt)
    {
        watchColumns();
        auto task = context->insertNewObjectForEntityForName(seed.entity);
        const std::string guid = NSProcessInfo::processInfo().globallyUniqueString();
        task->setValueForKey("guid", guid);
        task->setValueForKey("content", seed.content);
        task->setValueForKey("priority", seed.priority);
        task->setValueForKey("due", seed.due);
        task->setValueForKey("time", NSDate(kTestStartTime + seed.age));
        task->setValueForKey("modifiedtime", NSDate(kTestStartTime + seed.age));
        task->setValueForKey("expanded", std::int64_t(seed.expanded ? 1 : 0));
        task->setValueForKey("reminder", seed.reminder);
        if (seed.reminderIn)
            task->setValueForKey("remindertime", NSDate(kTestStartTime + *seed.reminderIn));
        task->setValueForKey("reminderrepeat", seed.reminderRepeat);
        task->setValueForKey("image", seed.image);
        task->setValueForKey("sound", seed.sound);
        task->setValueForKey("map", std::string());
        task->setValueForKey("drawing", std::string());
        task->setValueForKey("note", seed.note);
        std::string listGuid;
        if (list)
            listGuid = *list;
        else if (screen && screen->currentTaskList())
            listGuid = screen->currentTaskList()->stringValue("guid").value_or("");
        task->setValueForKey("list", listGuid);
        mgr->save();
        // As the next activation would: once tasks exist the first-run
        // guides give way to the rows they cover.
        if (screen)
            screen->updateTodayBadge();
        return task;
    }

    std::shared_ptr<NSManagedObject> addList(const std::string& name, const std::string& type)
    {
        watchColumns();
        auto list = context->insertNewObjectForEntityForName("TaskList");
        list->setValueForKey("guid", NSProcessInfo::processInfo().globallyUniqueString());
        list->setValueForKey("name", name);
        list->setValueForKey("type", type);
        list->setValueForKey("order", std::int64_t(0));
        mgr->save();
        return list;
    }

    void launch()
    {
        screen = ZUMIViewController::make();
        screen->setCoreObjectMgr(mgr);
        window = driver.launchWithRootViewController(screen);
        watchColumns();
    }

    // Puts a checker between each column's controller and the screen (again
    // when the screen has made new controllers for another list): after every
    // batch the reported changes must turn the rows before into the rows
    // after, and the column's table must show the controller's rows.
    void watchColumns()
    {
        if (!screen || !screen->isViewLoaded())
            return;
        watchColumn(screen->fetchedResultsController(), screen->tableViewToday(), todayChecker);
        watchColumn(screen->unsolvedFetchedResultsController(), screen->tableViewUnsolved(), unsolvedChecker);
    }

    // Every stored record of the entity (its kinds included).
    std::vector<std::shared_ptr<NSManagedObject>> records(const std::string& entity)
    {
        auto found = context->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName(entity));
        return found ? *found : std::vector<std::shared_ptr<NSManagedObject>> {};
    }
    // The caption the lists column shows for the list (its row scrolled
    // into view first); "<no row>" when the column has no row for it.
    std::string listCaption(const std::shared_ptr<NSManagedObject>& list)
    {
        auto column = screen->listController();
        auto row = ListTableViewControllerTestAccess::rowOfList(*column, list);
        if (!row)
            return "<no row>";
        auto table = column->tableView();
        const auto at = NSIndexPath::indexPathForRow(*row, 0);
        table->scrollToRowAtIndexPath(at, UITableViewScrollPosition::None, false);
        table->layoutIfNeeded();
        auto cell = table->cellForRowAtIndexPath(at);
        auto label = cell ? std::dynamic_pointer_cast<UILabel>(
                                cell->contentView()->viewWithTag(ListTableViewController::kLabelTag))
                          : nullptr;
        return label ? label->text().value_or("") : "<no row>";
    }

    std::shared_ptr<NSManagedObject> taskNamed(const std::string& content)
    {
        for (auto& task : records("Task"))
            if (task->stringValue("content") == content)
                return task;
        return nullptr;
    }
    std::string kindOf(const std::string& content)
    {
        auto task = taskNamed(content);
        return task ? task->entityName() : "gone";
    }

    // The contents a column shows, top to bottom.
    static std::vector<std::string> column(NSFetchedResultsController& controller)
    {
        std::vector<std::string> out;
        for (auto& task : controller.fetchedObjects())
            out.push_back(task->stringValue("content").value_or(""));
        return out;
    }

    // The visible row of the task in either column.
    std::shared_ptr<TaskTableViewCell> rowOf(const std::string& content)
    {
        watchColumns();
        for (auto* table : { screen->tableViewToday().get(), screen->tableViewUnsolved().get() })
            for (auto& cell : table->visibleCells())
                if (auto row = std::dynamic_pointer_cast<TaskTableViewCell>(cell);
                    row && row->task() && row->task()->stringValue("content") == content)
                    return row;
        return nullptr;
    }

private:
    static void watchColumn(const std::shared_ptr<NSFetchedResultsController>& controller,
        const std::shared_ptr<UITableView>& table, std::shared_ptr<FetchedResultsChecker>& checker)
    {
        if (!controller || !table || (checker && checker->watches(controller)))
            return;
        checker = std::make_shared<FetchedResultsChecker>();
        checker->attach(controller, checker);
        checker->afterBatch = [weakTable = std::weak_ptr<UITableView>(table)](NSFetchedResultsController& batch) {
            auto table = weakTable.lock();
            if (!table)
                return;
            const auto& objects = batch.fetchedObjects();
            EXPECT_EQ(table->numberOfRowsInSection(0), long(objects.size())) << "rows in the table";
            for (const NSIndexPath& path : table->indexPathsForVisibleRows()) {
                ASSERT_LT(std::size_t(path.row), objects.size());
                auto row = std::dynamic_pointer_cast<TaskTableViewCell>(table->cellForRowAtIndexPath(path));
                ASSERT_TRUE(row) << "row " << path.row;
                EXPECT_EQ(row->task(), objects[std::size_t(path.row)]) << "row " << path.row << " shows another task";
            }
        };
    }

    std::shared_ptr<FetchedResultsChecker> todayChecker, unsolvedChecker;

public:
    TestDriver driver;
    std::shared_ptr<ConfigureInfo> settings;
    std::shared_ptr<CoreObjectMgr> mgr;
    std::shared_ptr<NSManagedObjectContext> context;
    std::shared_ptr<ZUMIViewController> screen;
    std::shared_ptr<RecordedEffectSounds> sounds = std::make_shared<RecordedEffectSounds>();
    std::shared_ptr<UIWindow> window;
};
