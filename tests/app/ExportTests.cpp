/*
 * Exercises the main screen's ways of sending tasks out: the plain-text export of every list, the
 * web map link, and the mail and text-message composers opened from a task row's long-hold menu,
 * including what each composer result does and a mail actually sent to the outbox. ExportTest
 * launches the app once per test; seed() rebuilds the lists, and holdRow() and composeFromMenu()
 * open the menu and then the composer, so that each test reads the composer's message or the
 * delegate callbacks on the screen. Loops over cases reuse one launch, so each case either reseeds
 * or deletes what it added.
 */
#include "tests/app/MainScreenTestSupport.h"
#include "tests/messageui/MimeReader.h"

#include "Classes/Core/MapLinks.h"
#include "Classes/MainScreen/TaskLongHoldViewController.h"
#include "Platform/MessageUI/MFDesktopMailClient.h"
#include "Platform/MessageUI/MFMailComposeViewController.h"
#include "Platform/MessageUI/MFMessageComposeViewController.h"
#include "Platform/MessageUI/MFOutbox.h"
#include "Platform/AVFoundation/AudioCodec.h"
#include "Platform/Foundation/NSFileManager.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// One task to seed: the entity name gives its kind (TodayTask, UnsolvedTask, DoneTask) and content
// is its text.
struct TaskSeed {
    const char* entity;
    const char* content;
};

// One list to seed, with its tasks; order decides where the list comes in the export.
struct ListSeed {
    const char* name;
    const char* type;
    std::int64_t order;
    std::vector<TaskSeed> tasks;
};

class ExportTest : public MainScreenTest {
protected:
    // The first-task guide is marked as already seen before launch, and settle() lets start-up
    // finish, so that every test begins on a quiet main screen.
    void SetUp() override
    {
        MainScreenTest::SetUp();
        settings->setIsFirstTaskGuide(true);
        launch();
        driver.settle();
    }

    // Replaces the default lists with these.
    void seed(const std::vector<ListSeed>& lists)
    {
        // Clears the lists first, so that each seeded case stands alone.
        screen->resetZUMI();
        for (const ListSeed& seedList : lists) {
            auto list = addList(seedList.name, seedList.type);
            list->setValue("order", seedList.order);
            // The list is saved with its order before its tasks are added under its guid.
            mgr->save();
            for (const TaskSeed& task : seedList.tasks)
                addTask({ .entity = task.entity, .content = task.content }, list->stringValue("guid"));
        }
    }

    // Holds the task's row for 0.7 s and returns the first child controller that is a long-hold
    // menu, or nullptr if no menu opened.
    std::shared_ptr<TaskLongHoldViewController> holdRow(const std::string& content)
    {
        driver.hold(rowOf(content), 0.7);
        driver.advance(1);
        for (auto& child : screen->childViewControllers())
            if (auto menu = std::dynamic_pointer_cast<TaskLongHoldViewController>(child))
                return menu;
        return nullptr;
    }

    // The composer the menu's button opens for the row's task, or nullptr.
    template <class Composer>
    std::shared_ptr<Composer> composeFromMenu(const std::string& content, bool mail)
    {
        auto menu = holdRow(content);
        if (!menu)
            return nullptr;
        driver.tap(mail ? menu->btn_email() : menu->btn_sms());
        driver.advance(1);
        // The cast yields nullptr both when nothing is presented and when something of another
        // type is, as when the menu offers no composer.
        return std::dynamic_pointer_cast<Composer>(screen->presentedViewController());
    }

    // Both composers must show a black navigation bar with a black tint.
    void expectBlackBar(MFComposeViewController& composer)
    {
        EXPECT_EQ(composer.navigationBar()->barStyle(), UIBarStyleBlack);
        EXPECT_EQ(composer.navigationBar()->tintColor(), UIColor::blackColor());
    }

    // A bare record of the given entity that carries only the guid a task field points to; it is
    // saved at once so the task can find it.
    std::shared_ptr<NSManagedObject> addRecord(const std::string& entity, const std::string& guid)
    {
        auto record = context->insertNewObjectForEntityForName(entity);
        record->setValue("guid", guid);
        mgr->save();
        return record;
    }
};

// Each case checks a rule of the export: the search list never appears, lists follow their order
// field, each list's tasks come as Today, then Unsolved, then Done under their headings, a list
// with no tasks still gives its name line, and content ending in a line feed gains no extra blank
// line.
TEST_F(ExportTest, ExportTextOfListsAndTheirTasks)
{
    struct Case {
        const char* name;
        std::vector<ListSeed> lists;
        const char* text;
    };
    const Case cases[] = {
        { "only the search list", { { "ALL & SEARCH", "SEARCH", 0, { { "TodayTask", "hidden" } } } }, "" },
        { "one done task", { { "Work", "WORK", 1, { { "DoneTask", "finish" } } } },
            "- Work\n\n<Done>\n\nfinish\n\n" },
        { "content ending in a line feed", { { "Work", "WORK", 1, { { "TodayTask", "line\n" } } } },
            "- Work\n\n<Today>\n\nline\n\n" },
        { "two today tasks", { { "Work", "WORK", 1, { { "TodayTask", "a" }, { "TodayTask", "b" } } } },
            "- Work\n\n<Today>\n\na\nb\n\n" },
        { "lists by order, kinds in turn",
            {
                { "Home", "HOUSEHOLD", 2, { { "UnsolvedTask", "mop" } } },
                { "Empty", "IDEA", 3, {} },
                { "ALL & SEARCH", "SEARCH", 0, {} },
                { "Work", "WORK", 1, { { "DoneTask", "old" }, { "UnsolvedTask", "late" }, { "TodayTask", "now" } } },
            },
            "- Work\n\n<Today>\n\nnow\n\n<Unsolved>\n\nlate\n\n<Done>\n\nold\n\n"
            "- Home\n\n<Unsolved>\n\nmop\n\n"
            "- Empty\n\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // seed() replaces the earlier case's lists, so each case's text holds only its own lists.
        seed(c.lists);
        EXPECT_EQ(screen->getExportData(), c.text);
    }
}

TEST_F(ExportTest, WebMapLinkTruncatesTheZoomAndWritesSixDecimals)
{
    // The zoom is truncated, not rounded (14.7 gives 14, 3.99 gives 3), and each coordinate gets
    // six decimals, with the minus sign kept.
    EXPECT_EQ(MapLinks::webMapLink(14.7, 37.5665, 126.978),
        "https://maps.google.com/maps?z=14&t=m&q=loc:37.566500+126.978000&sensor=true");
    EXPECT_EQ(MapLinks::webMapLink(3.99, -33.8688, -151.2093),
        "https://maps.google.com/maps?z=3&t=m&q=loc:-33.868800+-151.209300&sensor=true");
    // 1e30 does not fit an int, and the link shows the int maximum.
    EXPECT_EQ(MapLinks::webMapLink(1e30, 0, 0),
        "https://maps.google.com/maps?z=2147483647&t=m&q=loc:0.000000+0.000000&sensor=true")
        << "a stored zoom beyond int stops at its limit";
}

// The mail body is the task's content; an attachment comes from the first field that has a record,
// and the voice-before-photo case shows that a sound wins over an image. A map record adds its web
// link to the body after a blank line instead of attaching anything, and a field whose guid has no
// record attaches nothing.
TEST_F(ExportTest, MailOfATaskCarriesItsFirstAttachmentOrItsPlace)
{
    const NSData bytes { 0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 2, 3 };
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> fields; // field, record entity (nullptr: none)
        std::string body;
        std::optional<std::pair<std::string, std::string>> attachment; // type, name
    };
    const std::string link = "https://maps.google.com/maps?z=14&t=m&q=loc:37.566500+126.978000&sensor=true";
    const Case cases[] = {
        { "photo", { { "image", "TaskData" } }, "Task", std::pair { "image/jpeg", "imagefile.jpg" } },
        { "drawing", { { "drawing", "TaskData" } }, "Task", std::pair { "image/jpeg", "drawingfile.jpg" } },
        { "voice memo", { { "sound", "TaskData" } }, "Task", std::pair { "audio/mp4", "audiofile.m4a" } },
        { "voice before photo", { { "image", "TaskData" }, { "sound", "TaskData" } }, "Task",
            std::pair { "audio/mp4", "audiofile.m4a" } },
        { "place", { { "map", "MapData" } }, "Task\n\n" + link, std::nullopt },
        { "missing record", { { "image", nullptr } }, "Task", std::nullopt },
        { "nothing attached", {}, "Task", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = addTask({ .content = "Task" });
        for (auto [field, entity] : c.fields) {
            // A fresh guid per field keeps the records of different cases apart.
            const std::string guid = NSProcessInfo::processInfo().globallyUniqueString();
            task->setValue(field, guid);
            // With no entity the task points at a guid with no record behind it, which is the
            // missing-record case.
            if (!entity)
                continue;
            auto record = addRecord(entity, guid);
            if (std::string(entity) == "MapData") {
                // Same place as the web map link test, so the body must end in the link built
                // above.
                record->setValue("zoom", 14.7);
                record->setValue("latitude", 37.5665);
                record->setValue("longitude", 126.978);
            } else {
                // Every attachment case stores the same bytes, so the check below can compare the
                // attachment's data with them.
                record->setValue("data", bytes);
            }
        }
        mgr->save();
        driver.settle();

        auto composer = composeFromMenu<MFMailComposeViewController>("Task", true);
        ASSERT_TRUE(composer) << driver.dumpViewTree();
        expectBlackBar(*composer);
        // The screen receives the composer's result, which is what the results test drives by
        // hand.
        EXPECT_EQ(composer->mailComposeDelegate(), screen);
        MFMimeMessage message = composer->message();
        EXPECT_EQ(message.body, c.body);
        EXPECT_FALSE(message.isHTML);
        EXPECT_EQ(message.subject.value_or(""), "");
        EXPECT_TRUE(message.toRecipients.empty());
        if (c.attachment) {
            ASSERT_EQ(message.attachments.size(), 1u);
            EXPECT_EQ(message.attachments[0].mimeType, c.attachment->first);
            EXPECT_EQ(message.attachments[0].fileName, c.attachment->second);
            EXPECT_EQ(message.attachments[0].data, bytes);
        } else {
            EXPECT_TRUE(message.attachments.empty());
        }
        // Dismissing and deleting the task leaves exactly one row named "Task" for the next case.
        screen->dismissViewControllerAnimated(false, nullptr);
        screen->deleteWithTask(task);
        mgr->save();
        driver.settle();
    }
}

// A recorded memo goes out as the M4A file it is stored as.
TEST_F(ExportTest, AVoiceMemoIsMailedAsItsM4ABytes)
{
    const std::string path = driver.homeFolder() + "/memo.m4a";
    // 22050 samples at 44100 Hz make half a second of a 440 Hz tone at amplitude 9000.
    std::vector<std::int16_t> tone(22050);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(9000 * std::sin(2 * 3.14159265358979 * 440 * double(i) / 44100));
    ASSERT_TRUE(AudioCodec::encodeM4A(AudioCodec::PCM { tone, 44100, 1 }, path));
    auto memo = NSFileManager::defaultManager().contentsAtPath(path);
    ASSERT_TRUE(memo);

    auto task = addTask({ .content = "Task" });
    const std::string guid = NSProcessInfo::processInfo().globallyUniqueString();
    task->setValue("sound", guid);
    addRecord("TaskData", guid)->setValue("data", *memo);
    mgr->save();
    driver.settle();

    auto composer = composeFromMenu<MFMailComposeViewController>("Task", true);
    ASSERT_TRUE(composer);
    MFMimeMessage message = composer->message();
    ASSERT_EQ(message.attachments.size(), 1u);
    EXPECT_EQ(message.attachments[0].fileName, "audiofile.m4a");
    EXPECT_EQ(message.attachments[0].mimeType, "audio/mp4");
    // The attachment holds exactly the stored file's bytes, and decoding them back gives about
    // half a second.
    EXPECT_EQ(message.attachments[0].data, *memo);
    auto decoded = AudioCodec::decode(message.attachments[0].data.data(), message.attachments[0].data.size());
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(decoded->duration(), 0.5, 0.03);
    screen->dismissViewControllerAnimated(false, nullptr);
}

TEST_F(ExportTest, TextMessageOfATaskOnlyWhereTextsCanBeSent)
{
    addTask({ .content = "Pick up the kids" });
    driver.settle();
    // Before setCanSendText(true) the composer cannot send texts, so the menu's SMS button
    // presents nothing.
    EXPECT_EQ((composeFromMenu<MFMessageComposeViewController>("Pick up the kids", false)), nullptr);
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    MFMessageComposeViewController::setCanSendText(true);
    auto composer = composeFromMenu<MFMessageComposeViewController>("Pick up the kids", false);
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->body(), "Pick up the kids");
    EXPECT_TRUE(composer->recipients().empty());
    EXPECT_EQ(composer->messageComposeDelegate(), screen);
    expectBlackBar(*composer);

    // The person cancels on the composer itself.
    driver.tapText("Cancel");
    driver.advance(1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // Cancelling on the composer dismisses it and raises no SMS alert.
    EXPECT_FALSE(driver.findByText("SMS"));
}

TEST_F(ExportTest, ComposerResultsAlertOnFailureAndAlwaysDismiss)
{
    MFMessageComposeViewController::setCanSendText(true);
    addTask({ .content = "Task" });
    driver.settle();
    struct Case {
        bool mail;
        int result;
        bool alert;
    };
    // 7 and 9 are not named results; like a failure they raise an alert, while cancel, save and
    // send raise none, and every result dismisses the composer.
    const Case cases[] = {
        { false, MessageComposeResultCancelled, false },
        { false, MessageComposeResultSent, false },
        { false, MessageComposeResultFailed, true },
        { false, 7, true },
        { true, MFMailComposeResultCancelled, false },
        { true, MFMailComposeResultSaved, false },
        { true, MFMailComposeResultSent, false },
        { true, MFMailComposeResultFailed, true },
        { true, 9, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mail ? "mail " : "sms ") + std::to_string(c.result));
        if (c.mail) {
            auto composer = composeFromMenu<MFMailComposeViewController>("Task", true);
            ASSERT_TRUE(composer);
            // The result is handed straight to the screen's delegate method, bypassing the
            // composer's own buttons.
            screen->mailComposeControllerDidFinishWithResult(composer.get(), MFMailComposeResult(c.result), nullptr);
        } else {
            auto composer = composeFromMenu<MFMessageComposeViewController>("Task", false);
            ASSERT_TRUE(composer);
            screen->messageComposeViewControllerDidFinishWithResult(composer.get(), MessageComposeResult(c.result));
        }
        driver.advance(1);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        const char* title = c.mail ? "EMAIL" : "SMS";
        EXPECT_EQ(driver.findByText(title) != nullptr, c.alert);
        // Only a failing case goes on to read the alert and close it with OK, so no alert stays
        // behind for the next case.
        if (!c.alert)
            continue;
        EXPECT_TRUE(driver.findByText("Sending Failed - Unknown Error"));
        driver.tapText("OK");
        driver.advance(1);
        EXPECT_FALSE(driver.findByText(title));
    }
}

TEST_F(ExportTest, MailSentFromTheComposerLandsInTheOutboxWithItsAttachment)
{
    // With the desktop mail client off, Send leaves the message as an .eml file in the outbox
    // directory, which the rest of the test reads.
    MFDesktopMailClient::setEnabled(false);
    const NSData photo { 0xFF, 0xD8, 0xFF, 0xE0, 0x10, 0x4A, 0x46, 0x49, 0x46, 0 };
    auto task = addTask({ .content = "Fix the fence, see photo" });
    const std::string guid = NSProcessInfo::processInfo().globallyUniqueString();
    task->setValue("image", guid);
    addRecord("TaskData", guid)->setValue("data", photo);
    mgr->save();
    driver.settle();

    auto composer = composeFromMenu<MFMailComposeViewController>("Fix the fence, see photo", true);
    ASSERT_TRUE(composer);
    EXPECT_TRUE(driver.findByText("imagefile.jpg"));
    driver.saveScreenshot("mail-composer");
    driver.tapAccessibilityLabel("To");
    driver.typeText("neighbour@example.com");
    driver.tapText("Send");
    driver.advance(1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_FALSE(driver.findByText("EMAIL")) << "a sent mail raises no alert";

    std::vector<fs::path> mails;
    for (auto& entry : fs::directory_iterator(MFOutbox::path()))
        if (entry.path().extension() == ".eml")
            mails.push_back(entry.path());
    ASSERT_EQ(mails.size(), 1u);
    std::ifstream in(mails[0], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The file must pass mime::checkLines before it is parsed into its header and parts.
    ASSERT_NO_THROW(mime::checkLines(text.str()));
    auto mail = mime::parseEntity(text.str());
    EXPECT_EQ(mail.header("To"), "neighbour@example.com");
    auto parts = mime::parts(mail);
    // Two parts: the task's text as the body, then the photo as a file named imagefile.jpg.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(NSStringFromData(mime::decodedBody(parts[0])), "Fix the fence, see photo");
    EXPECT_EQ(parts[1].essence("Content-Type"), "image/jpeg");
    EXPECT_EQ(parts[1].parameter("Content-Disposition", "filename"), "imagefile.jpg");
    EXPECT_EQ(mime::decodedBody(parts[1]), photo);
}

} // namespace
