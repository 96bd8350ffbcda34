/*
 * Base fixture for whole-application tests. It owns a TestDriver from construction and a delegate
 * that launch creates. Helpers find task rows in the today and unsolved tables, swipe or hold
 * them, open the text editor, and look tasks up in the store. relaunch ends the application and
 * starts a new driver on a copy of the old home folder, so a test can check what survives a
 * restart. Helpers that find nothing return null, while swipeRow fails the test.
 */
#pragma once

#include "AppDelegateTestsSupport.h"

#include "Classes/Editors/AddTextViewController.h"
#include "Classes/MainScreen/FirstGuideViewController.h"
#include "Classes/MainScreen/TaskLongHoldViewController.h"
#include "Classes/MainScreen/TaskTableViewCell.h"

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

// A person's session with the whole application on the headless host,
// which can end and start again on the same files.
class SessionTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The application is released before the driver that hosts it.
        delegate.reset();
        driver.reset();
    }

    void launch()
    {
        delegate = ZUMIAppDelegate::make();
        // A failed launch returns from the helper before it settles.
        ASSERT_TRUE(driver->launch(delegate));
        driver->settle();
    }

    // Ends the application, then starts it again on a copy of its home
    // folder in a new host.
    void relaunch()
    {
        driver->host().terminate();
        driver->settle();
        namespace fs = std::filesystem;
        // The process id keeps apart the folders of test processes running at once. Anything left
        // at that path is removed first.
        const fs::path saved = fs::temp_directory_path() / ("zumi-session-" + std::to_string(::getpid()));
        fs::remove_all(saved);
        fs::copy(driver->homeFolder(), saved, fs::copy_options::recursive);
        delegate.reset();
        driver.reset();
        // With the old driver and delegate gone, process-wide singletons are reset so the new
        // launch does not reuse them.
        resetProcessSingletons();
        driver = std::make_unique<TestDriver>();
        // overwrite_existing lets the saved files replace whatever the new driver's home folder
        // already holds.
        fs::copy(saved, driver->homeFolder(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::remove_all(saved);
        launch();
    }

    std::shared_ptr<ZUMIViewController> screen() const { return delegate->viewController(); }

    std::shared_ptr<TaskTableViewCell> rowOf(const std::string& content)
    {
        // Looks through the visible cells of both tables and returns the first row whose task
        // content matches. A row scrolled out of view is not found.
        for (auto* table : { screen()->tableViewToday().get(), screen()->tableViewUnsolved().get() })
            for (auto& cell : table->visibleCells())
                if (auto row = std::dynamic_pointer_cast<TaskTableViewCell>(cell);
                    row && row->task() && row->task()->stringValue("content") == content)
                    return row;
        return nullptr;
    }

    void swipeRow(const std::string& content, double dx)
    {
        auto row = rowOf(content);
        ASSERT_TRUE(row) << driver->dumpViewTree();
        CGRect frame = TestDriver::screenFrame(*row);
        // The swipe starts 75 points in from the row's left edge, at half its height, and moves dx
        // sideways. For a row at x 0, y 100 and 60 high, it starts at 75, 130.
        CGPoint centre { frame.origin.x + 75, frame.origin.y + frame.size.height / 2 };
        driver->swipe(centre, CGPoint { centre.x + dx, centre.y });
        driver->advance(1);
    }

    std::shared_ptr<TaskLongHoldViewController> holdRow(const std::string& content)
    {
        auto row = rowOf(content);
        if (!row)
            return nullptr;
        // Holds for 0.7 seconds, then returns the first long-hold menu among the screen's child
        // controllers, or null if none appeared.
        driver->hold(row, 0.7);
        driver->advance(1);
        for (auto& child : screen()->childViewControllers())
            if (auto menu = std::dynamic_pointer_cast<TaskLongHoldViewController>(child))
                return menu;
        return nullptr;
    }

    std::shared_ptr<UIView> textTabButton()
    {
        for (auto& view : screen()->viewTab()->subviews())
            if (std::dynamic_pointer_cast<UIButton>(view))
                return view;
        return nullptr;
    }

    // Opens the text editor from the tab bar and types the text.
    std::shared_ptr<AddTextViewController> startTask(const std::string& text)
    {
        driver->tap(textTabButton());
        driver->advance(1);
        // Null when the tap presents anything else, and then nothing is typed.
        auto editor = std::dynamic_pointer_cast<AddTextViewController>(screen()->presentedViewController());
        if (editor)
            driver->typeText(text);
        return editor;
    }

    std::shared_ptr<NSManagedObject> stored(const std::string& content)
    {
        // Fetches every Task and returns the first whose content matches. It returns null when the
        // fetch fails or nothing matches.
        auto found = CoreObjectMgr::shareCoreObjectMgr()->managedObjectContext()->executeFetchRequest(
            NSFetchRequest::fetchRequestWithEntityName("Task"));
        if (found)
            for (auto& task : *found)
                if (task->stringValue("content") == content)
                    return task;
        return nullptr;
    }

    std::unique_ptr<TestDriver> driver = std::make_unique<TestDriver>();
    std::shared_ptr<ZUMIAppDelegate> delegate;
};
