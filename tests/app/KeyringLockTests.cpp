#include "SessionTestSupport.h"

#include "Classes/Core/PasscodeStore.h"
#include "Classes/Settings/LockViewController.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Security/DesktopKeyring.h"
#include "Platform/Security/Keychain.h"
#include "Platform/UIKit/UILabel.h"
#include "support/AppTestAccess.h"
#include "support/PrivateKeyring.h"
#include "support/PrivateSessionBus.h"

#include <filesystem>

namespace {

// The passcode kept in the desktop's keyring, and the application started
// again on the same home while that keyring is gone or hangs.
class KeyringLockTest : public SessionTest {
protected:
    void SetUp() override
    {
        if (bus.address().empty())
            GTEST_SKIP() << bus.error();
        keyring = std::make_unique<PrivateKeyring>(bus);
        if (!keyring->error().empty())
            GTEST_SKIP() << "no Secret Service to test against: " << keyring->error();
        // A keyring that answers is waited for as long as a loaded machine
        // needs; the hung one is given a short wait.
        DesktopKeyring::setAnswerWait(30);
    }

    void TearDown() override
    {
        SessionTest::TearDown();
        DesktopKeyring::setAnswerWait(DesktopKeyring::kAnswerWait);
        std::error_code ec;
        if (!firstHome.empty())
            std::filesystem::remove_all(firstHome, ec);
    }

    // Ends the application and starts it again on the very same home folder
    // (the keyring's items name it).
    void relaunchOnTheSameHome()
    {
        namespace fs = std::filesystem;
        driver->host().terminate();
        driver->settle();
        firstHome = driver->homeFolder();
        const std::string aside = firstHome + "-aside";
        fs::rename(firstHome, aside);
        delegate.reset();
        driver.reset();
        resetProcessSingletons();
        driver = std::make_unique<TestDriver>();
        fs::rename(aside, firstHome);
        NSSetHomeDirectory(firstHome);
        launch();
    }

    std::shared_ptr<LockViewController> lockScreen() const
    {
        return std::dynamic_pointer_cast<LockViewController>(ZUMIAppDelegateTestAccess::lockScreen(*delegate));
    }

    // What the lock screen's keyring line says; empty while hidden.
    std::string keyringLine() const
    {
        auto lock = lockScreen();
        if (!lock || PasscodeEntryViewControllerTestAccess::keyringLine(*lock)->isHidden())
            return {};
        return PasscodeEntryViewControllerTestAccess::keyringLine(*lock)->text().value_or("");
    }

    PrivateSessionBus bus { PrivateSessionBus::Activation::None };
    std::unique_ptr<PrivateKeyring> keyring;
    std::string firstHome;
};

TEST_F(KeyringLockTest, APasscodeInAKeyringThatIsGoneKeepsTheLockUntilItAnswers)
{
    launch();
    ASSERT_TRUE(PasscodeStore::store("1234"));
    EXPECT_FALSE(std::filesystem::exists(Keychain::keychainPath())) << "the passcode is in the keyring";

    keyring->stop();
    relaunchOnTheSameHome();
    auto lock = lockScreen();
    ASSERT_TRUE(lock) << driver->dumpViewTree();
    EXPECT_EQ(keyringLine(), LockViewController::kKeyringUnreachable);
    EXPECT_TRUE(driver->findByText(LockViewController::kKeyringUnreachable));
    driver->advance(1);
    driver->saveScreenshot("lock-keyring-unreachable");
    EXPECT_TRUE(screen()->view()->isHidden());
    driver->typeText("1234");
    driver->advance(1);
    EXPECT_EQ(lockScreen(), lock) << "no keyring, no way in";

    ASSERT_TRUE(keyring->start());
    driver->typeText("1234");
    EXPECT_EQ(keyringLine(), "");
    driver->advance(1);
    EXPECT_FALSE(lockScreen());
    EXPECT_FALSE(screen()->view()->isHidden());
}

TEST_F(KeyringLockTest, AHungKeyringHoldsLaunchAndCloseForOneShortWaitInAll)
{
    launch();
    ASSERT_TRUE(PasscodeStore::store("1234"));
    keyring->stop();
    HungSecretService hung(bus);
    ASSERT_EQ(hung.error(), "");
    DesktopKeyring::setAnswerWait(0.05);

    relaunchOnTheSameHome();
    ASSERT_TRUE(lockScreen()) << driver->dumpViewTree();
    EXPECT_EQ(keyringLine(), LockViewController::kKeyringUnreachable);
    EXPECT_GT(hung.calls(), 0);
    driver->typeText("1234");
    driver->advance(1);
    EXPECT_TRUE(lockScreen());
    for (int i = 0; i < 3; ++i) {
        driver->host().resignActive();
        driver->advance(30);
        driver->host().becomeActive();
        driver->advance(1);
    }
    driver->host().terminate();
    driver->settle();
    // Launch, typing, activations and the close waited for the keyring
    // once, for one answer's wait.
    EXPECT_EQ(DesktopKeyring::missedWaits(), 1);
}

} // namespace
