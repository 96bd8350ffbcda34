// Saves that meet a full disk: the person keeps what they typed, is told,
// and can try again once there is room; the store holds only whole saves.

#include "AppDelegateTestsSupport.h"

#include "Classes/Editors/AddNoteViewController.h"
#include "Classes/Editors/AddTextViewController.h"
#include "Classes/MainScreen/TaskLongHoldViewController.h"
#include "Classes/MainScreen/TaskTableViewCell.h"
#include "Platform/UIKit/UITextView.h"
#include "support/DiskFullVFS.h"

namespace {

// Each test runs with the disk-full file layer installed, so the store's writes can be made to
// fail on demand by setting DiskFullVFS::full().
class StoreFaultTest : public AppDelegateTest {
protected:
    void SetUp() override
    {
        // Before anything opens the store.
        DiskFullVFS::use();
        AppDelegateTest::SetUp();
        // Marks the first-task guide as already shown and turns all caps off, saved before launch,
        // so no guide covers the editors and typed text is compared as written.
        settingsOfAnEarlierRun();
        settings()->setIsFirstTaskGuide(true);
        settings()->setIsAllCaps(false);
        settings()->save();
    }
    void TearDown() override
    {
        // Uninstalled before the base teardown, so later tests write to a normal disk.
        DiskFullVFS::stopUsing();
        AppDelegateTest::TearDown();
    }

    std::shared_ptr<ZUMIViewController> screen() const { return delegate->viewController(); }

    // Taps the first button in the tab strip, which opens a new text editor; text is typed only if
    // an editor appeared, and null is returned otherwise so the caller's assertion reports it.
    std::shared_ptr<AddTextViewController> startTask(const std::string& text)
    {
        std::shared_ptr<UIView> tab;
        for (auto& view : screen()->viewTab()->subviews())
            if (!tab && std::dynamic_pointer_cast<UIButton>(view))
                tab = view;
        driver.tap(tab);
        driver.advance(1);
        auto editor = std::dynamic_pointer_cast<AddTextViewController>(screen()->presentedViewController());
        if (editor)
            driver.typeText(text);
        return editor;
    }

    // The alert's message, when an alert that says a save failed is shown.
    std::optional<std::string> saveFailedMessage()
    {
        // The alert's title must be present before its message label is looked for; a title
        // without a matching label still yields no message.
        if (!driver.findByText("NOT SAVED"))
            return std::nullopt;
        auto message = driver.find([](UIView& view) {
            auto label = dynamic_cast<UILabel*>(&view);
            return label && label->text().value_or("").find("could not be saved") != std::string::npos;
        });
        return message ? static_cast<UILabel&>(*message).text() : std::nullopt;
    }

    // Contents of the stored tasks, read past every context.
    std::vector<std::string> storedContents()
    {
        std::vector<std::string> contents;
        sqlite3* db = nullptr;
        // Opened read-only straight from the file, so only what a save actually wrote is seen.
        const std::string path = CoreObjectMgr::shareCoreObjectMgr()->path();
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT ZCONTENT, IFNULL(ZNOTE, '') FROM ZTASK ORDER BY Z_PK", -1, &stmt, nullptr);
        // Rows come back in primary-key order. A note adds " / note", so content "Buy milk" with
        // note "x" reads "Buy milk / x"; a null note becomes '' through IFNULL, has zero bytes and
        // adds nothing.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            contents.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))
                + (sqlite3_column_bytes(stmt, 1) ? " / " + std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))) : ""));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return contents;
    }
};

// A new task whose save fails stays in its open editor with its text and shows the save-failed
// alert, while the store keeps only the earlier task; once the alert is dismissed and room is
// back, the same Add button saves and closes.
TEST_F(StoreFaultTest, ANewTaskThatMeetsAFullDiskStaysInItsEditorUntilThereIsRoom)
{
    addTask("TodayTask", "old");
    launch();
    auto editor = startTask("Buy milk");
    ASSERT_TRUE(editor) << driver.dumpViewTree();

    // full() returns the flag by reference; from here on every store write fails.
    DiskFullVFS::full() = true;
    driver.tap(editor->btn_add());
    driver.advance(1);
    EXPECT_EQ(screen()->presentedViewController(), editor) << "the editor stays open";
    EXPECT_EQ(editor->tv_text()->text(), "Buy milk");
    auto message = saveFailedMessage();
    ASSERT_TRUE(message) << driver.dumpViewTree();
    EXPECT_NE(message->find("no space left"), std::string::npos) << *message;
    // The failed save left no partial row behind.
    EXPECT_EQ(storedContents(), (std::vector<std::string> { "task old" }));
    driver.saveScreenshot("store-fault-new-task-disk-full");

    driver.tapText("OK");
    driver.advance(1);
    EXPECT_FALSE(saveFailedMessage());
    DiskFullVFS::full() = false;
    driver.tap(editor->btn_add());
    driver.advance(1);
    EXPECT_EQ(screen()->presentedViewController(), nullptr);
    EXPECT_FALSE(saveFailedMessage());
    EXPECT_EQ(storedContents(), (std::vector<std::string> { "task old", "Buy milk" }));
}

// Covers edits and notes on a saved task: a failed save keeps the editor open, and cancelling
// afterwards leaves the store, the task object and the context unchanged.
TEST_F(StoreFaultTest, AnEditOrNoteThatCannotBeSavedIsKeptInItsEditorAndDroppedOnCancel)
{
    launch();
    auto writer = startTask("Task kept");
    ASSERT_TRUE(writer);
    driver.tap(writer->btn_add());
    driver.advance(1);
    // The first save went through while there was room, so exactly one task exists before the
    // failing cases run.
    auto all = CoreObjectMgr::shareCoreObjectMgr()->managedObjectContext()->executeFetchRequest(NSFetchRequest("Task"));
    ASSERT_TRUE(all && all->size() == 1u);
    auto stored = all->front();
    auto row = [&]() -> std::shared_ptr<TaskTableViewCell> {
        for (auto& cell : screen()->tableViewToday()->visibleCells())
            if (auto task = std::dynamic_pointer_cast<TaskTableViewCell>(cell))
                return task;
        return nullptr;
    };
    // Opens the long-hold menu by holding the row for 0.7 s, finds the menu among the screen's
    // child controllers, then taps the chosen menu button through its getter pointer.
    auto openFromMenu = [&](auto button) {
        ASSERT_TRUE(row()) << driver.dumpViewTree();
        driver.hold(row(), 0.7);
        driver.advance(1);
        std::shared_ptr<TaskLongHoldViewController> menu;
        for (auto& child : screen()->childViewControllers())
            if (auto shown = std::dynamic_pointer_cast<TaskLongHoldViewController>(child))
                menu = shown;
        ASSERT_TRUE(menu) << driver.dumpViewTree();
        driver.tap(((*menu).*button)());
        driver.advance(1);
    };

    struct Case {
        const char* what;
        std::shared_ptr<UIButton> const& (TaskLongHoldViewController::*button)() const;
        // Each case says how its editor saves and how it is cancelled, since the text editor
        // exposes buttons while the note editor is reached by accessibility label.
        std::function<void()> save, cancel;
    };
    const std::vector<Case> cases {
        { "edit", &TaskLongHoldViewController::btn_edit,
            [&] {
                auto editor = std::dynamic_pointer_cast<AddTextViewController>(screen()->presentedViewController());
                driver.tap(editor->btn_add());
            },
            [&] {
                auto editor = std::dynamic_pointer_cast<AddTextViewController>(screen()->presentedViewController());
                driver.tap(editor->btn_close());
            } },
        { "note", &TaskLongHoldViewController::btn_note, [&] { driver.tapAccessibilityLabel("Save"); },
            [&] { driver.tapAccessibilityLabel("Close"); } },
    };
    for (auto& c : cases) {
        openFromMenu(c.button);
        auto editor = screen()->presentedViewController();
        ASSERT_TRUE(editor) << c.what;
        driver.typeText(" changed");
        DiskFullVFS::full() = true;
        c.save();
        driver.advance(1);
        EXPECT_EQ(screen()->presentedViewController(), editor) << c.what;
        EXPECT_TRUE(saveFailedMessage()) << c.what << "\n" << driver.dumpViewTree();
        driver.tapText("OK");
        driver.advance(1);
        // Room is given back before cancelling, so a cancel that tried to save would now succeed
        // and show up in the checks below.
        DiskFullVFS::full() = false;
        c.cancel();
        driver.advance(1);
        EXPECT_EQ(screen()->presentedViewController(), nullptr) << c.what;
        // Neither the store nor the row took the change that was given up.
        EXPECT_EQ(storedContents(), (std::vector<std::string> { "Task kept" })) << c.what;
        EXPECT_EQ(stored->stringValue("content"), "Task kept") << c.what;
        EXPECT_EQ(stored->stringValue("note").value_or(""), "") << c.what;
        // No pending changes remain in the main context, so the given-up edit was rolled back, not
        // merely left unsaved.
        EXPECT_FALSE(CoreObjectMgr::shareCoreObjectMgr()->managedObjectContext()->hasChanges()) << c.what;
    }
}

} // namespace
