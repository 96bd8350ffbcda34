#pragma once

#include "AppDelegateTestsSupport.h"
#include "Classes/Core/PasscodeStore.h"
#include "Classes/Settings/NavigationUtil.h"
#include "Classes/Settings/SettingViewController.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UISwitch.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The application with its real lock screen and settings, launched as on a
// later run; the settings opened by their tab button.
class SettingsTest : public AppDelegateTest {
public:
    void launchApplication()
    {
        settingsOfAnEarlierRun();
        delegate = ZUMIAppDelegate::make();
        ASSERT_TRUE(driver.launch(delegate));
        driver.settle();
    }

    // The tab strip is wider than the screen: the settings button is
    // dragged into view first. Throws when the settings do not open.
    void openSettings()
    {
        driver.dragAlong({ CGPoint { 300, 458 }, CGPoint { 250, 458 }, CGPoint { 200, 458 } }, 1.0);
        driver.advance(3);
        auto button = driver.find([](UIView& view) {
            auto b = dynamic_cast<UIButton*>(&view);
            return b && b->currentImage() && b->currentImage()->name() == "t1_tab_setting";
        });
        if (!button)
            throw std::runtime_error("no settings button\n" + driver.dumpViewTree());
        driver.tap(button);
        driver.advance(1);
        if (!navigation())
            throw std::runtime_error("the settings did not open\n" + driver.dumpViewTree());
    }

    std::shared_ptr<UINavigationController> navigation() const
    {
        return std::dynamic_pointer_cast<UINavigationController>(presented());
    }
    std::shared_ptr<SettingViewController> settingsScreen() const
    {
        auto nav = navigation();
        return nav && !nav->viewControllers().empty()
            ? std::dynamic_pointer_cast<SettingViewController>(nav->viewControllers().front())
            : nullptr;
    }
    std::shared_ptr<UIViewController> topPage() const
    {
        auto nav = navigation();
        return nav ? nav->topViewController() : nullptr;
    }

    // The cell the table shows for the row, scrolled into view.
    std::shared_ptr<UITableViewCell> visibleCell(const std::shared_ptr<UITableView>& table, long section, long row)
    {
        auto path = NSIndexPath::indexPathForRow(row, section);
        table->scrollToRowAtIndexPath(path, UITableViewScrollPosition::Middle, false);
        driver.settle();
        return table->cellForRowAtIndexPath(path);
    }
    void tapRow(const std::shared_ptr<UITableView>& table, long section, long row)
    {
        auto cell = visibleCell(table, section, row);
        ASSERT_TRUE(cell) << "no cell " << section << "." << row;
        driver.tap(cell);
        driver.advance(1);
    }
    // The texts of a cell's labels, in subview order.
    static std::vector<std::string> labelTexts(const UITableViewCell& cell)
    {
        std::vector<std::string> texts;
        for (auto& view : cell.contentView()->subviews())
            if (auto label = dynamic_cast<UILabel*>(view.get()))
                texts.push_back(label->text().value_or(""));
        return texts;
    }
    static std::string iconName(const UITableViewCell& cell)
    {
        for (auto& view : cell.contentView()->subviews())
            if (auto image = dynamic_cast<UIImageView*>(view.get()); image && image->image())
                return image->image()->name();
        return "";
    }
    static std::shared_ptr<UISwitch> switchOf(const UITableViewCell& cell)
    {
        for (auto& view : cell.contentView()->subviews())
            if (auto control = std::dynamic_pointer_cast<UISwitch>(view))
                return control;
        return nullptr;
    }

    // Settings as they stand in the archive on disk.
    static std::shared_ptr<ConfigureInfo> savedSettings()
    {
        return ConfigureInfo::appConfigureInfoWithPath(ConfigureInfo::kFileName);
    }

    // Counts the posts of a notification while it lives.
    struct NotificationCount {
        explicit NotificationCount(std::string name)
        {
            NSNotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this](const NSNotification&) { ++count; });
        }
        ~NotificationCount() { NSNotificationCenter::defaultCenter().removeObserver(this); }
        int count = 0;
    };
};
