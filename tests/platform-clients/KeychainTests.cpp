/*
 * Tests the keychain in a temporary home: storing, replacing and deleting passwords keyed by
 * service and account, where its file lives and with which permissions, how a damaged file is
 * reported, and refusal of a value that is not text. Each test creates its own TemporaryHome
 * first, so the keychain path falls inside that home.
 */
#include "support/TemporaryHome.h"

#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/Security/Keychain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// True only when no group or others bit is set, so 0600 or 0700 passes and 0640 fails.
bool ownerOnly(const std::string& path)
{
    using P = std::filesystem::perms;
    auto perms = std::filesystem::status(path).permissions();
    return (perms & (P::group_all | P::others_all)) == P::none;
}

TEST(KeychainTest, StoresReplacesAndDeletesItemsBesidesEachOther)
{
    TemporaryHome home;
    NSError error;
    EXPECT_FALSE(Keychain::passwordForService("passcode", "anonymous", &error));
    EXPECT_EQ(error.code, Keychain::kItemNotFound);

    ASSERT_TRUE(Keychain::setPassword("1234", "passcode", "anonymous"));
    ASSERT_TRUE(Keychain::setPassword("other", "passcode", "someone"));
    ASSERT_TRUE(Keychain::setPassword("5678", "passcode", "anonymous"));
    EXPECT_EQ(Keychain::passwordForService("passcode", "anonymous"), "5678");
    EXPECT_EQ(Keychain::passwordForService("passcode", "someone"), "other");
    EXPECT_FALSE(Keychain::passwordForService("other-service", "anonymous"));
    // An empty password is a value of its own, not the absence of one.
    ASSERT_TRUE(Keychain::setPassword("", "passcode", "someone"));
    EXPECT_EQ(Keychain::passwordForService("passcode", "someone"), "");

    ASSERT_TRUE(Keychain::deletePassword("passcode", "anonymous"));
    EXPECT_FALSE(Keychain::passwordForService("passcode", "anonymous"));
    // Deleting an item that is already gone still counts as success, and it leaves the other
    // account's empty password in place.
    EXPECT_TRUE(Keychain::deletePassword("passcode", "anonymous"));
    EXPECT_EQ(Keychain::passwordForService("passcode", "someone"), "");
}

TEST(KeychainTest, KeepsItsFileOutsideDocumentsForTheOwnerOnly)
{
    TemporaryHome home;
    ASSERT_TRUE(Keychain::setPassword("1234", "passcode", "anonymous"));
    std::string path = Keychain::keychainPath();
    EXPECT_EQ(path.rfind(home.path() + "/Library/", 0), 0u) << path;
    EXPECT_TRUE(ownerOnly(path));
    EXPECT_TRUE(ownerOnly(std::filesystem::path(path).parent_path()));
    // Nothing of it lands where the backup copies from.
    NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    for (auto& entry : std::filesystem::recursive_directory_iterator(home.documents()))
        EXPECT_NE(entry.path().filename(), "keychain.json");
}

TEST(KeychainTest, ADamagedFileIsReportedAndLeftAloneWithoutShowingItsContent)
{
    // The cases are text that is not JSON, items that are not an array, a password stored as a
    // number, and a file one byte over the size limit. The 9999 in them is checked to stay out of
    // the error description.
    for (std::string bytes : { std::string("not json 9999"), std::string("{\"items\": 1}"),
             std::string("{\"items\": [{\"service\": \"passcode\", \"account\": \"anonymous\", \"password\": 9999}]}"),
             std::string(Keychain::kMaxFileBytes + 1, ' ') }) {
        TemporaryHome home;
        ASSERT_TRUE(writePrivateFile(Keychain::keychainPath(), bytes));
        NSError error;
        EXPECT_FALSE(Keychain::passwordForService("passcode", "anonymous", &error));
        EXPECT_EQ(error.code, Keychain::kDecodeError);
        EXPECT_EQ(error.description.find("9999"), std::string::npos);
        EXPECT_FALSE(Keychain::setPassword("1234", "passcode", "anonymous", &error));
        EXPECT_EQ(error.code, Keychain::kDecodeError);
        // Reading with twice the limit compares the oversized case in full, which shows that
        // neither the failed read nor the failed write changed the file.
        EXPECT_EQ(readPrivateFile(Keychain::keychainPath(), 2 * Keychain::kMaxFileBytes), bytes);
    }
}

TEST(KeychainTest, RefusesAValueThatIsNotText)
{
    TemporaryHome home;
    NSError error;
    // These two bytes are not valid UTF-8.
    EXPECT_FALSE(Keychain::setPassword(std::string("\xff\xfe", 2), "passcode", "anonymous", &error));
    EXPECT_EQ(error.code, Keychain::kWriteError);
    // The refused write stored nothing, so the item is still absent.
    EXPECT_FALSE(Keychain::passwordForService("passcode", "anonymous"));
}

} // namespace
