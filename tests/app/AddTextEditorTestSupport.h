#pragma once

#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/Util.h"
#include "Classes/Editors/AddTextViewController.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Records what the text editor reports, with the task it reported.
class RecordingTaskDelegate : public TaskDelegate {
public:
    void cancelTaskWithController(UIViewController*, const std::shared_ptr<NSManagedObject>& task) override
    {
        calls.push_back("cancel");
        tasks.push_back(task);
    }
    bool finishTaskWithController(UIViewController*, const std::shared_ptr<NSManagedObject>& task) override
    {
        calls.push_back("finish");
        tasks.push_back(task);
        return true;
    }
    bool updateTaskWithController(UIViewController*, const std::shared_ptr<NSManagedObject>& task) override
    {
        calls.push_back("update");
        tasks.push_back(task);
        return true;
    }

    std::vector<std::string> calls;
    std::vector<std::shared_ptr<NSManagedObject>> tasks;
};

// A plain screen on the headless host that presents the text editor as the
// main screen does, on a fresh store and settings.
class AddTextEditorTest : public testing::Test {
protected:
    void SetUp() override
    {
        settings = ConfigureInfo::shareAppConfigureInfo();
        settings->setFontName(std::string("Futura-CondensedMedium"));
        // Typed text then stays as typed, apart from a sentence's first letter.
        settings->setIsAllCaps(false);
        context = CoreObjectMgr::shareCoreObjectMgr()->managedObjectContext();
        root = std::make_shared<UIViewController>();
        driver.launchWithRootViewController(root);
    }

public:
    // A new task in a scratch context, as the main screen starts one.
    std::shared_ptr<NSManagedObject> newTask()
    {
        scratch = NSManagedObjectContext::make();
        scratch->setPersistentStoreCoordinator(context->persistentStoreCoordinator());
        return Util::initTodayTask(scratch->insertNewObjectForEntityForName("TodayTask"), nullptr);
    }

    struct Stored {
        std::string content = "Water the plants";
        std::int64_t due = 24;
        std::int64_t priority = 0;
        bool reminder = false;
        std::int64_t reminderrepeat = 0;
        double reminderIn = 3600;
    };
    // A saved task of the main context, made an hour before the test starts.
    std::shared_ptr<NSManagedObject> storedTask(const Stored& s)
    {
        auto task = Util::initTodayTask(context->insertNewObjectForEntityForName("TodayTask"), nullptr);
        task->setValueForKey("content", s.content);
        task->setValueForKey("due", s.due);
        task->setValueForKey("priority", s.priority);
        task->setValueForKey("time", NSDate(kTestStartTime - 3600));
        task->setValueForKey("modifiedtime", NSDate(kTestStartTime - 3600));
        task->setValueForKey("reminder", s.reminder);
        task->setValueForKey("reminderrepeat", s.reminderrepeat);
        task->setValueForKey("remindertime", NSDate(kTestStartTime + s.reminderIn));
        CoreObjectMgr::shareCoreObjectMgr()->save();
        return task;
    }

    // Opens the editor with the main screen's speed-up and lets the
    // presentation finish.
    std::shared_ptr<AddTextViewController> open(const std::shared_ptr<NSManagedObject>& task, bool editmode)
    {
        editor = std::make_shared<AddTextViewController>();
        editor->setDelegate(std::weak_ptr<TaskDelegate>(delegate));
        editor->setTask(task);
        editor->setEditmode(editmode);
        editor->view()->layer()->setSpeed(2.5);
        root->presentViewController(editor, true, nullptr);
        driver.advance(1);
        return editor;
    }

    std::string imageName(const std::shared_ptr<UIImage>& image) const { return image ? image->name() : ""; }

    TestDriver driver;
    std::shared_ptr<ConfigureInfo> settings;
    std::shared_ptr<NSManagedObjectContext> context;
    std::shared_ptr<NSManagedObjectContext> scratch;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<RecordingTaskDelegate> delegate = std::make_shared<RecordingTaskDelegate>();
    std::shared_ptr<AddTextViewController> editor;
};
