/*
 * Shared fixture for task-row tests. TaskRowTest launches a bare headless app, shows a window,
 * puts the task font into the shared settings, and gives each test the store's context and a
 * RecordingRowDelegate. A test builds tasks with makeTask, places each in the window with showRow,
 * which hands the row the recording delegate, and drives it with swipeRow or direct calls.
 * Whatever the row reports to its delegate lands in the delegate's calls and locks vectors, where
 * the test compares it. The delegate's panelsMayOpen flag is the one switch a test flips to have
 * rows refused their panels.
 */
#pragma once

#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/Util.h"
#include "Classes/MainScreen/TaskTableViewCell.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Hears everything a task row reports, as "method priority" lines.
class RecordingRowDelegate : public NSObject, public TaskTableViewCellDelegate {
public:
    // One entry per delegate callback, in the order the row made them; tests clear it just before
    // the action they check, so earlier calls from showRow or a swipe do not count.
    std::vector<std::string> calls;
    // Only the lock flag of each taskLockTaskCell call, kept in step with those entries in calls,
    // so a test can check both what was reported and which way.
    std::vector<bool> locks;

    // Appends the callback's name, marked " (no task)" when the task pointer is null, so a call
    // made without a task never compares equal to the plain name a test expects.
    void record(const char* name, const std::shared_ptr<NSManagedObject>& task)
    {
        calls.push_back(std::string(name) + (task ? "" : " (no task)"));
    }
    // This callback passes only the cell, so the task is read back from the row itself.
    void updateTaskCell(TaskTableViewCell* cell) override { record("updateTaskCell", cell->task()); }
    void deleteTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task) override
    {
        record("deleteTaskCell", task);
    }
    void doneTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task) override
    {
        record("doneTaskCell", task);
    }
    void backToTodayTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task) override
    {
        record("backToTodayTaskCell", task);
    }
    void taskLockTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task, bool lock) override
    {
        record("taskLockTaskCell", task);
        locks.push_back(lock);
    }
    void reminderTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task) override
    {
        record("reminderTaskCell", task);
    }
    void selectedImageWithTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task) override
    {
        record("selectedImageWithTaskCell", task);
    }
    void selectedRecordWithTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task) override
    {
        record("selectedRecordWithTaskCell", task);
    }
    void selectedLocationWithTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task) override
    {
        record("selectedLocationWithTaskCell", task);
    }
    void selectedDrawingWithTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task) override
    {
        record("selectedDrawingWithTaskCell", task);
    }
    // What the row hears when it asks to open a panel (the main screen's
    // answer while the lists drawer is closed).
    bool panelsMayOpen = true;
    // Returning false plays the main screen with its lists drawer open; the row must then leave
    // both panels closed.
    bool shouldOpenPanelTaskCell(TaskTableViewCell*) override { return panelsMayOpen; }
};

// A headless screen with the store, the settings and the task font ready,
// and a delegate that lets rows open their panels.
class TaskRowTest : public testing::Test {
protected:
    // Font name and size go into the shared settings before any row is built, so every row a test
    // makes lays out its text with the same face.
    void SetUp() override
    {
        driver.launchBare();
        window = driver.showWindow();
        settings = ConfigureInfo::shareAppConfigureInfo();
        settings->setFontName(std::string("Futura-CondensedMedium"));
        settings->setFontSize(36);
        context = CoreObjectMgr::shareCoreObjectMgr()->managedObjectContext();
        // A fresh delegate per test, so calls and locks start empty and panelsMayOpen starts true.
        delegate = std::make_shared<RecordingRowDelegate>();
    }

    // Inserts a task of the given entity into the shared context with guid "guid-" plus its
    // content, every attachment key and the note set to empty, and reminder and expanded off, so
    // each test turns on only what it checks. Priority defaults to 0 and due to 24; the lock tests
    // pass due 0 for a locked Today task.
    std::shared_ptr<NSManagedObject> makeTask(const std::string& entity, const std::string& content, int priority = 0,
        int due = 24)
    {
        auto task = context->insertNewObjectForEntityForName(entity);
        task->setValue("guid", "guid-" + content);
        task->setValue("content", content);
        task->setValue("priority", priority);
        task->setValue("due", due);
        for (const char* key : { "image", "sound", "map", "drawing", "note" })
            task->setValue(key, "");
        task->setValue("reminder", false);
        task->setValue("expanded", 0);
        return task;
    }

    // A row in the window at y, configured as the main screen does: its
    // height from the task, then update.
    std::shared_ptr<TaskTableViewCell> showRow(const std::shared_ptr<NSManagedObject>& task, double y = 60)
    {
        // Builds the row the same way whether or not it is ever swiped, and gives it the recording
        // delegate before update, so any callback during setup is heard.
        auto cell = TaskTableViewCell::initWithStyle(UITableViewCellStyle::Default, TaskTableViewCell::kReuseIdentifier);
        cell->setDelegate(delegate);
        cell->setFrame(CGRectMake(0, y, 320, Util::getHeight(task)));
        cell->update(task);
        window->addSubview(cell);
        // Lets pending layout finish, so the test reads settled frames.
        driver.settle();
        return cell;
    }

    // Swipes across the card's vertical middle between window x 20 and 140, leftward when left is
    // true, then advances one second so the panel's opening animation has ended before the test
    // checks mode and frames.
    void swipeRow(const std::shared_ptr<TaskTableViewCell>& cell, bool left)
    {
        CGRect frame = TestDriver::screenFrame(*cell->ivBg());
        double y = frame.origin.y + frame.size.height / 2;
        if (left)
            driver.swipe(CGPointMake(140, y), CGPointMake(20, y));
        else
            driver.swipe(CGPointMake(20, y), CGPointMake(140, y));
        driver.advance(1);
    }

    TestDriver driver;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<ConfigureInfo> settings;
    std::shared_ptr<NSManagedObjectContext> context;
    std::shared_ptr<RecordingRowDelegate> delegate;
};
