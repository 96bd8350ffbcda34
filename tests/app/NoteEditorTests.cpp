/*
 * Drives the note editor end to end. open adds a new TodayTask holding the given note, builds an
 * AddNoteViewController wired to a RecordingNoteDelegate, and presents it. Each test then taps,
 * types and advances the driver's clock, and checks the keyboard, the container frame, the stored
 * note and the delegate reports. The recorder keeps every delegate call in order, so a test can
 * tell a save from a close and see what the task held when each call came. TearDown drops the
 * editor before the base fixture's own teardown runs.
 */
#include "EditorScreenTestSupport.h"

#include "Classes/Editors/AddNoteViewController.h"
#include "Platform/Foundation/NSProcessInfo.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UITextView.h"
#include "support/FoundationTestAccess.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// Records each delegate call as a Report instead of acting on it, so tests can count the calls and
// compare their arguments afterwards.
class RecordingNoteDelegate : public AddNoteViewControllerDelegate {
public:
    struct Report {
        AddNoteViewController* controller;
        std::shared_ptr<NSManagedObject> task;
        std::optional<std::string> note;
        // The task's note when the report came.
        std::optional<std::string> taskNote;
        bool hadError = false;
    };
    void onNoteViewControllerCloseWithError(AddNoteViewController* controller, const NSError* error) override
    {
        // A close carries no task or note; only whether an error object came with it is kept.
        closes.push_back({ controller, nullptr, std::nullopt, std::nullopt, error != nullptr });
    }
    bool onNoteViewControllerTask(AddNoteViewController* controller, const std::shared_ptr<NSManagedObject>& task,
        const std::string& note) override
    {
        // The task's note is read at the moment of the call, which lets a test show the editor
        // wrote the text before reporting. A null task gives an empty taskNote, and returning true
        // accepts every save.
        saves.push_back({ controller, task, note, task ? task->stringValue("note") : std::nullopt });
        return true;
    }
    std::vector<Report> closes;
    std::vector<Report> saves;
};

} // namespace

// The note editor presented by the launched application's main screen, as
// the long-hold menu's "note" entry opens it.
class NoteEditorTest : public EditorScreenTest {
public:
    void TearDown() override
    {
        editor.reset();
        EditorScreenTest::TearDown();
    }

    void open(const std::string& note)
    {
        // A new globally unique string on each call keeps the added task apart from any other in
        // the store.
        task = addTask("TodayTask", NSProcessInfo::processInfo().globallyUniqueString(),
            [&](NSManagedObject& t) { t.setValue("note", note); });
        editor = std::make_shared<AddNoteViewController>();
        editor->setDelegate(recorder);
        // The editor is given the note as the record holds it, so its starting text is what was
        // stored.
        editor->setNote(task->stringValue("note"));
        editor->setTask(task);
        present(editor);
    }
    void tapLabel(const std::string& label)
    {
        driver.tapAccessibilityLabel(label);
        // One second lets the tap's animations finish before the test checks the result.
        driver.advance(1);
    }
    bool keyboardUp() const { return UIKeyboard::sharedKeyboard()->isVisible(); }
    CGRect containerFrame() const { return editor->view_bg()->frame(); }

    std::shared_ptr<RecordingNoteDelegate> recorder = std::make_shared<RecordingNoteDelegate>();
    std::shared_ptr<AddNoteViewController> editor;
    std::shared_ptr<NSManagedObject> task;
};

TEST_F(NoteEditorTest, AnEmptyNoteOpensWithTheKeyboardUpAndTheContainerAboveIt)
{
    open("");
    EXPECT_TRUE(keyboardUp());
    EXPECT_TRUE(editor->tv_text()->isFirstResponder());
    EXPECT_TRUE(editor->isVisible());
    // Under the status bar, down to the keys.
    EXPECT_EQ(containerFrame(), CGRectMake(0, 20, 320, 480 - 20 - 216));
    // The hide button's frame in screen coordinates; it must lie wholly inside the container, so
    // the button sits above the keys.
    CGRect keyboardDown = TestDriver::screenFrame(*driver.findByAccessibilityLabel("Hide keyboard"));
    EXPECT_EQ(CGRectIntersection(containerFrame(), keyboardDown), keyboardDown);

    tapLabel("Hide keyboard");
    EXPECT_FALSE(keyboardUp());
    EXPECT_FALSE(editor->isVisible());
    // With the keyboard gone, the container takes the full height below the status bar: 480 - 20 =
    // 460.
    EXPECT_EQ(containerFrame(), CGRectMake(0, 20, 320, 460));

    // A tap in the text brings it back.
    driver.tap(editor->tv_text());
    driver.advance(1);
    EXPECT_TRUE(editor->isVisible());
    // Back to 480 - 20 - 216 = 244 points, the same height as on opening.
    EXPECT_EQ(containerFrame().size.height, 480 - 20 - 216);
}

TEST_F(NoteEditorTest, ANoteOpensShownWithTheKeyboardDown)
{
    open("Oat milk, not soy");
    EXPECT_EQ(editor->tv_text()->text(), "Oat milk, not soy");
    EXPECT_FALSE(keyboardUp());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(containerFrame(), CGRectMake(0, 20, 320, 460));
    EXPECT_TRUE(driver.isVisible(*editor->tv_text()));
}

TEST_F(NoteEditorTest, SaveWritesTheTextWithoutALimitReportsItAndDismisses)
{
    open("");
    // Typing into the empty note needs no tap first, because the editor opened with the text view
    // as first responder.
    driver.typeText("Ask for the blue tiles.\nCall back after 3 pm.");
    driver.advance(UIKeyboard::kAnimationDuration);
    driver.saveScreenshot("note-editor");
    const std::string longer(500, 'x');
    // Adds 500 more characters on top of the typed text; the whole string must reach the task, so
    // no length cut-off applies.
    driver.paste(longer);
    tapLabel("Save");

    const std::string expected = "Ask for the blue tiles.\nCall back after 3 pm." + longer;
    EXPECT_EQ(task->stringValue("note"), expected);
    ASSERT_EQ(recorder->saves.size(), 1u);
    const auto& save = recorder->saves.front();
    EXPECT_EQ(save.controller, editor.get());
    EXPECT_EQ(save.task, task);
    EXPECT_EQ(save.note, expected);
    // Written before the report, so the receiver only has to save.
    EXPECT_EQ(save.taskNote, expected);
    // A save is not also reported as a close, and the editor is dismissed with the keyboard down.
    EXPECT_TRUE(recorder->closes.empty());
    EXPECT_FALSE(mainScreen()->presentedViewController());
    EXPECT_FALSE(keyboardUp());
}

TEST_F(NoteEditorTest, SavingAnEmptiedTextStoresAnEmptyNote)
{
    open("ab");
    driver.tap(editor->tv_text());
    driver.advance(1);
    driver.pressBackspace(2);
    tapLabel("Save");
    // Empty, not unset.
    EXPECT_EQ(task->stringValue("note"), std::optional<std::string>(""));
    ASSERT_EQ(recorder->saves.size(), 1u);
    EXPECT_EQ(recorder->saves.front().note, "");
}

TEST_F(NoteEditorTest, CloseAfterTypingLeavesTheNoteAndReportsNoError)
{
    open("keep me");
    driver.tap(editor->tv_text());
    driver.advance(1);
    driver.typeText(" and this");
    ASSERT_EQ(editor->tv_text()->text(), "keep me and this");
    tapLabel("Close");
    // Close discards the typed text: the record keeps its old note and has no unsaved changes.
    EXPECT_EQ(task->stringValue("note"), "keep me");
    EXPECT_FALSE(task->hasChanges());
    ASSERT_EQ(recorder->closes.size(), 1u);
    EXPECT_EQ(recorder->closes.front().controller, editor.get());
    EXPECT_FALSE(recorder->closes.front().hadError);
    EXPECT_TRUE(recorder->saves.empty());
    EXPECT_FALSE(mainScreen()->presentedViewController());
}

TEST_F(NoteEditorTest, TheEditorStopsListeningToTheKeyboardWhenItIsGone)
{
    auto& center = NSNotificationCenter::defaultCenter();
    // Baseline counts are taken before opening, since other observers of the same notifications
    // may already be registered.
    const size_t showObservers = NSNotificationCenterTestAccess::observerCount(center, UIKeyboardWillShowNotification);
    const size_t hideObservers = NSNotificationCenterTestAccess::observerCount(center, UIKeyboardWillHideNotification);
    open("");
    EXPECT_EQ(NSNotificationCenterTestAccess::observerCount(center, UIKeyboardWillShowNotification), showObservers + 1);
    tapLabel("Close");
    // The weak pointer proves the controller is really freed before the counts are compared; only
    // then must its observers be gone.
    std::weak_ptr<AddNoteViewController> gone = editor;
    editor.reset();
    // settle lets any work still queued for the dismissed editor run, so its last reference can
    // drop.
    driver.settle();
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(NSNotificationCenterTestAccess::observerCount(center, UIKeyboardWillShowNotification), showObservers);
    EXPECT_EQ(NSNotificationCenterTestAccess::observerCount(center, UIKeyboardWillHideNotification), hideObservers);
}
