#pragma once

#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/BlockBackground.h"
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/ZUMIAppDelegate.h"
#include "Classes/MainScreen/ZUMIViewController.h"
#include "Platform/Analytics/UsageAnalytics.h"
#include "Platform/Cloud/DBSession.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "support/AppTestAccess.h"
#include "support/TestDriver.h"
#include "Platform/MapKit/GMSServices.h"
#include "Platform/Security/Keychain.h"
#include "Platform/Social/FBSession.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "Platform/UIKit/UIWindow.h"
#include "support/TestEnvironment.h"
#include "tests/app/RecordedEffectSounds.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A lock screen that reports to the delegate when the test says the right
// passcode was typed.
class FakeLockScreen : public UIViewController {
public:
    std::weak_ptr<LockViewControllerDelegate> delegate;
    void typeRightPasscode()
    {
        if (auto d = delegate.lock())
            d->lockViewController(this, true);
    }
};

// A backup screen that counts the backups or restores it was asked to start.
class FakeBackupScreen : public UIViewController, public BackupRestorePerforming {
public:
    int performed = 0;
    void performBackupRestore() override { ++performed; }
};

// The whole application launched headless in a fresh home folder (its
// singletons are forgotten before and after every test), with the lock and
// backup screens stood in by the fakes above.
class AppDelegateTest : public testing::Test {
public:
    static std::shared_ptr<ConfigureInfo> settings() { return ConfigureInfo::shareAppConfigureInfo(); }
    // Settings as a later launch finds them: tutorial seen, this version
    // already counted.
    static void settingsOfAnEarlierRun(std::int32_t appVerRunCount = 1)
    {
        auto info = settings();
        info->setCheckHelp(ZUMIAppDelegate::kTutorialShown);
        info->setCheckRate(currentVersion());
        info->setAppVerRunCount(appVerRunCount);
        info->setAppRunCount(appVerRunCount);
        info->save();
    }
    static std::string currentVersion()
    {
        return NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("");
    }

    // A task saved in the live store before the launch.
    static std::shared_ptr<NSManagedObject> addTask(const std::string& entity, const std::string& guid,
        const std::function<void(NSManagedObject&)>& fill = nullptr)
    {
        auto mgr = CoreObjectMgr::shareCoreObjectMgr();
        auto task = mgr->managedObjectContext()->insertNewObjectForEntityForName(entity);
        task->setValue("guid", guid);
        task->setValue("content", "task " + guid);
        task->setValue("list", "");
        task->setValue("userid", "");
        for (const char* key : { "image", "sound", "map", "drawing" })
            task->setValue(key, "");
        task->setValue("time", NSDate::date());
        task->setValue("modifiedtime", NSDate::date());
        task->setValue("due", 24);
        task->setValue("reminder", false);
        task->setValue("reminderrepeat", 0);
        task->setValue("remindertime", NSDate::date());
        if (fill)
            fill(*task);
        mgr->save();
        return task;
    }

    void launch(const NSDictionaryOptions& options = {})
    {
        routeEffectSounds(sounds);
        delegate = ZUMIAppDelegate::make();
        ZUMIAppDelegateScreens& screens = ZUMIAppDelegateTestAccess::screens(*delegate);
        screens.makeLockViewController = [this](const std::shared_ptr<LockViewControllerDelegate>& d) {
            auto lock = std::make_shared<FakeLockScreen>();
            lock->delegate = d;
            ++locksMade;
            return lock;
        };
        screens.findBackupViewController = [](const std::shared_ptr<UIViewController>& presented) {
            return std::dynamic_pointer_cast<FakeBackupScreen>(presented);
        };
        ASSERT_TRUE(driver.launch(delegate, options));
        driver.settle();
    }

    std::shared_ptr<ZUMIViewController> mainScreen() const { return delegate->viewController(); }
    const std::vector<RecordedEffectSounds::Sound>& playedEffectSounds() const { return sounds->played; }
    std::shared_ptr<UIViewController> presented() const { return mainScreen()->presentedViewController(); }
    // The type of each notification waiting to be delivered, in firing order.
    static std::vector<std::string> scheduledTypes()
    {
        std::vector<std::string> types;
        for (auto& n : UIApplication::sharedApplication()->scheduledLocalNotifications())
            types.push_back(n->userInfoValue("type").value_or("?"));
        return types;
    }
    // The visible button with that title, or nullptr.
    std::shared_ptr<UIButton> buttonTitled(const std::string& title) const
    {
        return std::dynamic_pointer_cast<UIButton>(driver.find([&](UIView& view) {
            auto button = dynamic_cast<UIButton*>(&view);
            return button && button->currentTitle() == title;
        }));
    }
    void tapButton(const std::string& title)
    {
        auto button = buttonTitled(title);
        ASSERT_TRUE(button) << "no button " << title << "\n" << driver.dumpViewTree();
        // Alerts take no touches while they come in.
        driver.advance(1);
        driver.tap(button);
        driver.advance(1);
    }
    // Whether a visible label reads that text.
    bool showsLabel(const std::string& text) const
    {
        return driver.find([&](UIView& view) {
            auto label = dynamic_cast<UILabel*>(&view);
            return label && label->text() == text;
        }) != nullptr;
    }

    TestDriver driver;
    std::shared_ptr<ZUMIAppDelegate> delegate;
    std::shared_ptr<RecordedEffectSounds> sounds = std::make_shared<RecordedEffectSounds>();
    int locksMade = 0;
};
