#include "support/PrivateKeyring.h"
#include "support/PrivateSessionBus.h"
#include "support/TemporaryHome.h"
#include "support/TestEnvironment.h"

#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Security/DesktopKeyring.h"
#include "Platform/Security/Keychain.h"
#include "Platform/Security/SecretFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

const ProcessReset keyringSession([] {
    DesktopKeyring::resetSession();
    DesktopKeyring::setAnswerWait(DesktopKeyring::kAnswerWait);
});

DesktopKeyring::Attributes itemAttributes(const std::string& service, const std::string& account)
{
    return { { "application", Keychain::kApplication }, { "home", NSHomeDirectory() }, { "service", service },
        { "account", account } };
}

// The keychain on a session bus of the test's own, where the test decides
// when a keyring is there.
class KeyringTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().empty())
            GTEST_SKIP() << bus.error();
        // A keyring that answers is waited for as long as a loaded machine
        // needs; the tests of a prompt left up, a hung keyring and a late
        // answer give the program's own short wait, or none.
        DesktopKeyring::setAnswerWait(kPatientWait);
    }

    static constexpr double kPatientWait = 30;

    void startKeyring(PrivateKeyring::Login login = PrivateKeyring::Login::Unlocked)
    {
        keyring = std::make_unique<PrivateKeyring>(bus, login);
        if (!keyring->error().empty())
            GTEST_SKIP() << "no Secret Service to test against: " << keyring->error();
    }

    // What the keyring itself holds for the item, read past the keychain.
    std::optional<std::string> inKeyring(const std::string& service, const std::string& account)
    {
        return keyring->secretOf(itemAttributes(service, account));
    }

    static bool fileExists() { return std::filesystem::exists(Keychain::keychainPath()); }

    static long readError(const std::string& service, const std::string& account)
    {
        NSError error;
        EXPECT_FALSE(Keychain::passwordForService(service, account, &error));
        return error.code;
    }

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
    EXPECT_EQ(readError("passcode", "anonymous"), Keychain::kItemNotFound);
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
    keyring->stop();
    ASSERT_TRUE(Keychain::setPassword("5678", "passcode", "anonymous"));
    EXPECT_TRUE(fileExists());
    EXPECT_EQ(Keychain::passwordForService("passcode", "anonymous"), "5678");

    // Back, it takes it over, newest value first.
    ASSERT_TRUE(keyring->start());
    EXPECT_EQ(Keychain::passwordForService("passcode", "anonymous"), "5678");
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(inKeyring("passcode", "anonymous"), "5678");
}

TEST_F(KeyringTest, AKeyringThatCannotBeReachedIsNeverTakenForOneThatHoldsNothing)
{
    startKeyring();
    const std::string tokens = NSHomeDirectory() + "/Library/Cloud/tokens.json";
    ASSERT_TRUE(Keychain::setPassword("1234", "passcode", "anonymous"));
    ASSERT_TRUE(SecretFile::write(tokens, R"({"token": "first"})"));
    ASSERT_TRUE(Keychain::setPassword("", "lock", "off"));
    EXPECT_FALSE(fileExists());

    // The next start finds the keyring stopped, then one that hangs.
    keyring->stop();
    struct Case {
        const char* name;
        bool hung;
    };
    for (const Case& c : { Case { "stopped", false }, Case { "hung", true } }) {
        SCOPED_TRACE(c.name);
        DesktopKeyring::resetSession();
        // A stopped keyring answers "no service" at once, however loaded the
        // machine: it is waited for as long as it takes. A hung one is given
        // up on after a short wait.
        DesktopKeyring::setAnswerWait(c.hung ? 0.05 : 30);
        std::unique_ptr<HungSecretService> hung;
        if (c.hung) {
            hung = std::make_unique<HungSecretService>(bus);
            ASSERT_EQ(hung->error(), "");
        }
        EXPECT_EQ(readError("passcode", "anonymous"), Keychain::kNotAvailable);
        NSError error;
        EXPECT_FALSE(Keychain::passwordMatches("1234", "passcode", "anonymous", &error));
        EXPECT_EQ(error.code, Keychain::kNotAvailable);
        EXPECT_FALSE(SecretFile::read(tokens, 1024, &error));
        EXPECT_EQ(error.code, Keychain::kNotAvailable);
        // What the keyring held empty, or never held, is simply absent.
        EXPECT_EQ(readError("lock", "off"), Keychain::kItemNotFound);
        EXPECT_EQ(readError("cloud", "nobody"), Keychain::kItemNotFound);
        // The main thread waited once, for a hung keyring; then not again.
        EXPECT_EQ(DesktopKeyring::missedWaits(), c.hung ? 1 : 0);
        if (hung) {
            // The question reaches the hung service on the keyring's thread,
            // which a loaded machine may not have run yet.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (hung->calls() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const int calls = hung->calls();
            EXPECT_GT(calls, 0);
            EXPECT_EQ(readError("passcode", "anonymous"), Keychain::kNotAvailable);
            EXPECT_EQ(hung->calls(), calls);
            EXPECT_TRUE(DesktopKeyring::isAsking());
        }
    }

    // Nothing was forgotten or rewritten meanwhile.
    DesktopKeyring::resetSession();
    DesktopKeyring::setAnswerWait(kPatientWait);
    ASSERT_TRUE(keyring->start());
    EXPECT_EQ(Keychain::passwordMatches("1234", "passcode", "anonymous"), true);
    EXPECT_EQ(SecretFile::read(tokens, 1024), R"({"token": "first"})");
    EXPECT_FALSE(fileExists());
    EXPECT_FALSE(std::filesystem::exists(tokens));
}

TEST_F(KeyringTest, ALockedKeyringIsNeverReadAsEmptyAndStoresFallBackToTheFile)
{
    startKeyring();
    ASSERT_TRUE(Keychain::setPassword("1234", "passcode", "anonymous"));
    ASSERT_TRUE(keyring->lockDefaultKeyring());
    DesktopKeyring::resetSession();
    testing::internal::CaptureStderr();

    // There is an item, it cannot be read: not the same as no item.
    EXPECT_EQ(readError("passcode", "anonymous"), Keychain::kInteractionNotAllowed);
    EXPECT_EQ(readError("cloud", "nobody"), Keychain::kItemNotFound);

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
    NSError error;
    EXPECT_FALSE(Keychain::deletePassword("passcode", "anonymous", &error));
    EXPECT_EQ(error.code, Keychain::kInteractionNotAllowed);

    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("keyring refused"), log.rfind("keyring refused")) << log;
    EXPECT_NE(log.find("keyring refused"), std::string::npos) << log;
    EXPECT_EQ(log.find("1234"), std::string::npos) << log;
    EXPECT_EQ(log.find("5678"), std::string::npos) << log;
}

// A keyring that asks the person (a new keyring's password, an unlock):
// each way the person can say no is taken for the session; the item waits
// in the file, as a check only, and the keyring is asked again at the next
// start and when the person sets a passcode again.
TEST_F(KeyringTest, AKeyringThatPromptsIsAskedOnceASession)
{
    enum class Way { Cancelled, DismissedLater, Locked };
    for (Way way : { Way::Cancelled, Way::DismissedLater, Way::Locked }) {
        SCOPED_TRACE(int(way));
        TemporaryHome caseHome;
        keyring.reset();
        startKeyring(way == Way::Locked ? PrivateKeyring::Login::Unlocked : PrivateKeyring::Login::None);
        if (way == Way::Locked) {
            ASSERT_TRUE(Keychain::setPassword("0000", "other", "item"));
            ASSERT_TRUE(keyring->lockDefaultKeyring());
            DesktopKeyring::resetSession();
        }
        // A prompt left up is given up on after the program's own wait.
        DesktopKeyring::setAnswerWait(way == Way::DismissedLater ? DesktopKeyring::kAnswerWait : kPatientWait);
        StandInPrompter prompter(bus,
            way == Way::DismissedLater ? StandInPrompter::Answer::WaitForCancel : StandInPrompter::Answer::CancelAtOnce);
        ASSERT_EQ(prompter.error(), "");

        ASSERT_TRUE(Keychain::setPassword("1234", "passcode", "anonymous", nullptr, Keychain::FileCopy::Check));
        ASSERT_TRUE(prompter.waitForPrompts(1));
        if (way == Way::DismissedLater) {
            // The prompt is up: the main thread is not held, the item is
            // safe in the file, and nothing else is asked meanwhile.
            EXPECT_TRUE(DesktopKeyring::isAsking());
            EXPECT_TRUE(prompter.isUp());
            ASSERT_TRUE(Keychain::setPassword("token", "cloud", "someone"));
            EXPECT_EQ(Keychain::passwordMatches("1234", "passcode", "anonymous"), true);
            prompter.cancel();
            ASSERT_TRUE(waitForKeyringAnswer());
        }
        EXPECT_EQ(prompter.prompts(), 1);
        ASSERT_TRUE(fileExists());
        EXPECT_EQ(Keychain::passwordMatches("1234", "passcode", "anonymous"), true);
        EXPECT_EQ(Keychain::passwordMatches("4321", "passcode", "anonymous"), false);
        NSError error;
        EXPECT_FALSE(Keychain::passwordForService("passcode", "anonymous", &error));
        EXPECT_EQ(error.code, Keychain::kOnlyCheckable);

        // Ten minutes of the program's own reading and writing: no prompt.
        for (int minute = 0; minute < 10; ++minute) {
            NSRunLoop::mainRunLoop().advance(60);
            Keychain::passwordForService("passcode", "anonymous");
            Keychain::passwordMatches("1234", "passcode", "anonymous");
            SecretFile::write(NSHomeDirectory() + "/Library/Cloud/renewed.json", "renewed");
        }
        EXPECT_EQ(prompter.prompts(), 1);

        // The next start: one attempt, when the passcode is typed.
        DesktopKeyring::resetSession();
        EXPECT_EQ(Keychain::passwordMatches("1234", "passcode", "anonymous"), true);
        if (way == Way::DismissedLater) {
            ASSERT_TRUE(prompter.waitForPrompts(2));
            prompter.cancel();
            ASSERT_TRUE(waitForKeyringAnswer());
        }
        EXPECT_EQ(Keychain::passwordMatches("1234", "passcode", "anonymous"), true);
        EXPECT_EQ(prompter.prompts(), 2);

        // The person sets a passcode again: asked again, once.
        ASSERT_TRUE(Keychain::setPassword("2468", "passcode", "anonymous", nullptr, Keychain::FileCopy::Check));
        if (way == Way::DismissedLater) {
            ASSERT_TRUE(prompter.waitForPrompts(3));
            prompter.cancel();
            ASSERT_TRUE(waitForKeyringAnswer());
        }
        EXPECT_EQ(prompter.prompts(), 3);
        EXPECT_EQ(Keychain::passwordMatches("2468", "passcode", "anonymous"), true);
        DesktopKeyring::resetSession();
    }
}

TEST_F(KeyringTest, AnAnswerAfterItsWaitStillMovesTheItemAndNeverLosesANewerOne)
{
    startKeyring();
    // Every answer comes after its wait.
    DesktopKeyring::setAnswerWait(0);
    ASSERT_TRUE(Keychain::setPassword("1234", "passcode", "anonymous", nullptr, Keychain::FileCopy::Check));
    // A newer passcode while the keyring is still on the first one: it is
    // not asked twice at once, and the first one's late answer leaves the
    // newer one where it is.
    ASSERT_TRUE(Keychain::setPassword("5678", "passcode", "anonymous", nullptr, Keychain::FileCopy::Check));
    ASSERT_TRUE(waitForKeyringAnswer());
    EXPECT_EQ(inKeyring("passcode", "anonymous"), "1234");
    ASSERT_TRUE(fileExists());
    EXPECT_EQ(Keychain::passwordMatches("1234", "passcode", "anonymous"), false);
    // Typed, the newer one moves into the keyring when it answers.
    EXPECT_EQ(Keychain::passwordMatches("5678", "passcode", "anonymous"), true);
    ASSERT_TRUE(waitForKeyringAnswer());
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(inKeyring("passcode", "anonymous"), "5678");
    EXPECT_EQ(Keychain::passwordMatches("5678", "passcode", "anonymous"), true);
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
    DesktopKeyring::resetSession();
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
