/*
 * Builds the main screen's outgoing copies of tasks: a plain-text export of the whole task book,
 * and a single task handed to the system's SMS or mail composer. Both composers get the same black
 * bar style and this controller as a weak delegate. The task's content becomes the body; for mail,
 * the first attachment field holding a guid adds either its stored bytes as an attachment or a web
 * map link. The two finish callbacks show one shared alert for unexpected results, then dismiss
 * the composer.
 */
#include "Classes/Core/MapLinks.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/MainScreen/ZUMIViewController.h"
#include "Platform/Render/UIColor.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr const char* kSendingFailedMessage = "Sending Failed - Unknown Error";

void styleComposerBar(MFComposeViewController& composer)
{
    composer.navigationBar()->setBarStyle(UIBarStyleBlack);
    composer.navigationBar()->setTintColor(UIColor::blackColor());
}

} // namespace

// ---- Export -----------------------------------------------------------------------

std::string ZUMIViewController::getExportData()
{
    // With no store context loaded there is nothing to export, so the result is an empty string
    // and the task book is never asked.
    if (!_managedObjectContext)
        return {};
    return taskBook()->exportText();
}

// ---- A task by SMS or mail -------------------------------------------------------

void ZUMIViewController::composeMessageWithTask(const std::shared_ptr<NSManagedObject>& task)
{
    // Returns quietly when there is no task or the device cannot send texts, so callers need no
    // check of their own.
    if (!task || !MFMessageComposeViewController::canSendText())
        return;
    auto composer = std::make_shared<MFMessageComposeViewController>();
    styleComposerBar(*composer);
    composer->setMessageComposeDelegate(weakSelf<ZUMIViewController>());
    composer->setBody(task->stringValue(TaskKey::content));
    presentViewController(composer, true, nullptr);
}

void ZUMIViewController::composeMailWithTask(const std::shared_ptr<NSManagedObject>& task)
{
    if (!task || !MFMailComposeViewController::canSendMail())
        return;
    auto composer = std::make_shared<MFMailComposeViewController>();
    styleComposerBar(*composer);
    composer->setMailComposeDelegate(weakSelf<ZUMIViewController>());
    fillMail(*composer, *task);
    presentViewController(composer, true, nullptr);
}

void ZUMIViewController::fillMail(MFMailComposeViewController& composer, const NSManagedObject& task)
{
    std::string body = task.stringValue(TaskKey::content).value_or("");
    // Only the first attachment field that names a record counts. A voice
    // memo is stored as AAC in an MPEG-4 container, and goes out as such.
    struct Field {
        const char* key;
        const char* entity;
        const char* mimeType;
        const char* fileName;
    };
    static constexpr Field fields[] = {
        { TaskKey::sound, Entity::TaskData, "audio/mp4", "audiofile.m4a" },
        { TaskKey::image, Entity::TaskData, "image/jpeg", "imagefile.jpg" },
        { TaskKey::map, Entity::MapData, nullptr, nullptr },
        { TaskKey::drawing, Entity::TaskData, "image/jpeg", "drawingfile.jpg" },
    };
    // The table's order sets priority: a sound wins over an image, an image over a map, a map over
    // a drawing. The break below ends the loop at the first field with a non-empty guid, whether
    // or not its record is found.
    for (const Field& field : fields) {
        const std::string guid = task.stringValue(field.key).value_or("");
        if (guid.empty())
            continue;
        auto record = _coreObjectMgr ? _coreObjectMgr->entityWithGuid(guid, field.entity) : nullptr;
        // A null mimeType marks the map row. Its record's zoom, latitude and longitude become a
        // link appended after a blank line, and each missing value is read as 0.
        if (record && !field.mimeType) {
            body += "\n\n"
                + MapLinks::webMapLink(record->doubleValue(MapDataKey::zoom).value_or(0),
                    record->doubleValue(MapDataKey::latitude).value_or(0),
                    record->doubleValue(MapDataKey::longitude).value_or(0));
        } else if (record) {
            // A record with no data adds no attachment, but the body is still sent.
            if (auto data = record->dataValue(TaskDataKey::data))
                composer.addAttachmentData(std::move(*data), field.mimeType, field.fileName);
        }
        break;
    }
    // false sends the body as plain text rather than HTML.
    composer.setMessageBody(body, false);
}

void ZUMIViewController::messageComposeViewControllerDidFinishWithResult(
    MFMessageComposeViewController*, MessageComposeResult result)
{
    // A failed send is said aloud as well as a result the composer never
    // gives; only a cancel or a send close the composer without a word.
    if (result != MessageComposeResultCancelled && result != MessageComposeResultSent)
        showOKAlert("SMS", kSendingFailedMessage);
    dismissPresentedAnimated(nullptr);
}

void ZUMIViewController::mailComposeControllerDidFinishWithResult(
    MFMailComposeViewController*, MFMailComposeResult result, const NSError*)
{
    // Saved is a quiet outcome here as well, since the mail composer can keep a draft. Any result
    // other than cancelled, saved or sent brings up the alert.
    if (result != MFMailComposeResultCancelled && result != MFMailComposeResultSaved
        && result != MFMailComposeResultSent)
        showOKAlert("EMAIL", kSendingFailedMessage);
    dismissPresentedAnimated(nullptr);
}
