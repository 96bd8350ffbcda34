/*
 * Checks MFOutbox::writeAttachments in a TemporaryHome: it copies each attachment into a folder
 * named by the message id under MFOutbox::path() and returns the paths in input order. Names that
 * are paths, empty, duplicated, contain line breaks or are too long are turned into plain distinct
 * file names in that folder. removeAttachments then deletes the folder.
 */
#include "support/TemporaryHome.h"

#include "Platform/Foundation/NSFileManager.h"
#include "Platform/MessageUI/MFOutbox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Attachment names come from the caller; their copies must stay in the
// message's own folder, each under a name of its own.
TEST(MailOutbox, AttachmentCopiesStayInTheirFolderUnderDistinctNames)
{
    TemporaryHome home;
    // Each attachment holds one byte equal to its position plus one, so the content check can
    // match every copy to its attachment.
    std::vector<MFMailAttachment> attachments = {
        { { 1 }, "image/jpeg", "../../escape.jpg" },
        { { 2 }, "image/jpeg", "/etc/passwd" },
        { { 3 }, "image/jpeg", ".." },
        { { 4 }, "image/jpeg", "" },
        { { 5 }, "image/jpeg", "photo.jpg" },
        { { 6 }, "image/jpeg", "photo.jpg" },
        { { 7 }, "image/jpeg", "line\nbreak.txt" },
        { { 8 }, "image/jpeg", std::string(300, 'a') + ".jpg" },
    };
    NSError error;
    auto paths = MFOutbox::writeAttachments("M1", attachments, &error);
    ASSERT_TRUE(paths) << error.description;
    fs::path folder = fs::path(MFOutbox::path()) / "M1";
    std::vector<std::string> names;
    for (size_t i = 0; i < paths->size(); ++i) {
        fs::path path((*paths)[i]);
        EXPECT_EQ(path.parent_path(), folder);
        EXPECT_EQ(NSDataFromString(std::string(1, char(i + 1))), *NSFileManager::defaultManager().contentsAtPath(path));
        names.push_back(path.filename().string());
    }
    // Path separators and line breaks become '_'. ".." and the empty name fall back to
    // "attachment", a repeat gets " 2" before its extension, and the 300-character name is cut to
    // 150 characters while keeping ".jpg".
    EXPECT_EQ(names[0], ".._.._escape.jpg");
    EXPECT_EQ(names[1], "_etc_passwd");
    EXPECT_EQ(names[2], "attachment");
    EXPECT_EQ(names[3], "attachment 2");
    EXPECT_EQ(names[4], "photo.jpg");
    EXPECT_EQ(names[5], "photo 2.jpg");
    EXPECT_EQ(names[6], "line_break.txt");
    EXPECT_EQ(names[7], std::string(146, 'a') + ".jpg");
    // The outbox root holds only the M1 folder, so no copy was written beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(MFOutbox::path()), fs::directory_iterator()), 1);

    MFOutbox::removeAttachments("M1");
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
