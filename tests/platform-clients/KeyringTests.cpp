#include "support/PrivateSessionBus.h"
#include "support/TemporaryHome.h"
#include "tests/platform-clients/PrivateKeyring.h"

#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Security/Keychain.h"
#include "Platform/Security/SecretFile.h"
#include "Platform/Security/DesktopKeyring.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

// The keychain on a session bus of the test's own, where the test decides
// when a keyring is there.
class KeyringTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().empty())
            GTEST_SKIP() << bus.error();
    }

    void startKeyring()
    {
        keyring = std::make_unique<PrivateKeyring>(bus);
        if (!keyring->error().empty())
            GTEST_SKIP() << "no Secret Service to test against: " << keyring->error();
    }

    // What the keyring itself holds for the item, read past the keychain.
    static std::optional<std::string> inKeyring(const std::string& service, const std::string& account)
    {
        auto answer = DesktopKeyring::lookup({ { "application", Keychain::kApplication },
            { "home", NSHomeDirectory() }, { "service", service }, { "account", account } });
        if (answer.status != DesktopKeyring::Status::Done)
            return std::nullopt;
        return answer.secret;
    }

    static bool fileExists() { return std::filesystem::exists(Keychain::keychainPath()); }

    TemporaryHome home;
    PrivateSessionBus bus { PrivateSessionBus::Activation::None };
    std::unique_ptr<PrivateKeyring> keyring;
};

TEST_F(KeyringTest, ItemsLiveInTheKeyringAndNotInAFile)
{
    startKeyring();
    NSError error;
    ASSERT_TRUE(Keychain::setPassword("1234", "passcode", "anonymous", &error)) << error.localizedDescription();
    ASSERT_TRUE(Keychain::setPassword("token", "cloud", "someone"));
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(inKeyring("passcode", "anonymous"), "1234");
    EXPECT_EQ(Keychain::passwordForService("passcode", "anonymous"), "1234");

    ASSERT_TRUE(Keychain::setPassword("5678", "passcode", "anonymous"));
    EXPECT_EQ(Keychain::passwordForService("passcode", "anonymous"), "5678");
    ASSERT_TRUE(Keychain::setPassword("", "passcode", "anonymous"));
    EXPECT_EQ(Keychain::passwordForService("passcode", "anonymous"), "");

    ASSERT_TRUE(Keychain::deletePassword("passcode", "anonymous"));
    EXPECT_FALSE(Keychain::passwordForService("passcode", "anonymous", &error));
    EXPECT_EQ(error.code, Keychain::kItemNotFound);
    EXPECT_FALSE(inKeyring("passcode", "anonymous"));
    EXPECT_EQ(Keychain::passwordForService("cloud", "someone"), "token");
    EXPECT_FALSE(fileExists());

    // Another home folder has keychain items of its own.
    std::string first = NSHomeDirectory();
    NSSetHomeDirectory(first + "/other");
    EXPECT_FALSE(Keychain::passwordForService("cloud", "someone"));
    NSSetHomeDirectory(first);
    EXPECT_EQ(Keychain::passwordForService("cloud", "someone"), "token");
}

TEST_F(KeyringTest, ItemsKeptInTheFileMoveIntoTheKeyringOnceOneAnswers)
{
    // No keyring yet: the owner-only file.
    ASSERT_TRUE(Keychain::setPassword("1234", "passcode", "anonymous"));
    ASSERT_TRUE(Keychain::setPassword("token", "cloud", "someone"));
    ASSERT_TRUE(fileExists());
    EXPECT_EQ(Keychain::passwordForService("passcode", "anonymous"), "1234");

    startKeyring();
    EXPECT_EQ(Keychain::passwordForService("passcode", "anonymous"), "1234");
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(inKeyring("passcode", "anonymous"), "1234");
    EXPECT_EQ(inKeyring("cloud", "someone"), "token");

    // The keyring goes away: what is stored then goes to the file, and
    // nothing stops the program.
    keyring.reset();
    ASSERT_TRUE(Keychain::setPassword("5678", "passcode", "anonymous"));
    EXPECT_TRUE(fileExists());
    EXPECT_EQ(Keychain::passwordForService("passcode", "anonymous"), "5678");

    // A new keyring takes it over, newest value first.
    startKeyring();
    EXPECT_EQ(Keychain::passwordForService("passcode", "anonymous"), "5678");
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(inKeyring("passcode", "anonymous"), "5678");
}

TEST_F(KeyringTest, ALockedKeyringIsNeverReadAsEmptyAndStoresFallBackToTheFile)
{
    startKeyring();
    ASSERT_TRUE(Keychain::setPassword("1234", "passcode", "anonymous"));
    ASSERT_TRUE(keyring->lockDefaultKeyring());
    testing::internal::CaptureStderr();

    // There is an item, it cannot be read: not the same as no item.
    NSError error;
    EXPECT_FALSE(Keychain::passwordForService("passcode", "anonymous", &error));
    EXPECT_EQ(error.code, Keychain::kInteractionNotAllowed);
    EXPECT_FALSE(Keychain::passwordForService("cloud", "nobody", &error));
    EXPECT_EQ(error.code, Keychain::kItemNotFound);

    // Nothing stored is lost: it waits in the owner-only file, which is
    // read before the keyring.
    ASSERT_TRUE(Keychain::setPassword("5678", "passcode", "anonymous"));
    ASSERT_TRUE(fileExists());
    using P = std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(Keychain::keychainPath()).permissions() & (P::group_all | P::others_all),
        P::none);
    EXPECT_EQ(Keychain::passwordForService("passcode", "anonymous"), "5678");

    // A locked item cannot be deleted; saying so keeps it from coming back
    // unannounced once the keyring is opened.
    EXPECT_FALSE(Keychain::deletePassword("passcode", "anonymous", &error));
    EXPECT_EQ(error.code, Keychain::kInteractionNotAllowed);

    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("keyring refused"), log.rfind("keyring refused")) << log;
    EXPECT_NE(log.find("keyring refused"), std::string::npos) << log;
    EXPECT_EQ(log.find("1234"), std::string::npos) << log;
    EXPECT_EQ(log.find("5678"), std::string::npos) << log;
}

} // namespace

namespace {

TEST_F(KeyringTest, SecretFilesLiveInTheKeyringAndFallBackToTheirOwnFile)
{
    const std::string path = NSHomeDirectory() + "/Library/Cloud/tokens.json";
    // No keyring: the owner-only file, as a private file.
    ASSERT_TRUE(SecretFile::write(path, R"({"token": "first"})"));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(SecretFile::read(path, 1024), R"({"token": "first"})");

    startKeyring();
    EXPECT_EQ(SecretFile::read(path, 1024), R"({"token": "first"})");
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(SecretFile::write(path, R"({"token": "second"})"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(SecretFile::read(path, 1024), R"({"token": "second"})");
    NSError error;
    EXPECT_FALSE(SecretFile::read(path, 4, &error));
    EXPECT_NE(error.code, NSFileNoSuchFileError);

    // Locked, it is there but not readable, which is not the same as gone.
    ASSERT_TRUE(keyring->lockDefaultKeyring());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SecretFile::read(path, 1024, &error));
    EXPECT_EQ(error.code, Keychain::kInteractionNotAllowed);
    EXPECT_FALSE(SecretFile::remove(path));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("second"), std::string::npos) << log;
}

TEST_F(KeyringTest, RemovedSecretFilesAreGoneFromKeyringAndFile)
{
    startKeyring();
    const std::string path = NSHomeDirectory() + "/Library/Social/token.json";
    ASSERT_TRUE(SecretFile::write(path, "token"));
    EXPECT_TRUE(SecretFile::remove(path));
    NSError error;
    EXPECT_FALSE(SecretFile::read(path, 1024, &error));
    EXPECT_EQ(error.code, NSFileNoSuchFileError);
    EXPECT_TRUE(SecretFile::remove(path));
}

} // namespace
