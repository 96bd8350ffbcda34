#pragma once

#include "Classes/Core/BlockBackground.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A bare application with one key window of its own (the overlay window is
// emptied before and after every test with the other singletons).
class AlertKitTest : public testing::Test {
protected:
    void SetUp() override
    {
        driver.launchBare();
        window = driver.showWindow();
        overlay = BlockBackground::sharedInstance();
    }

    std::shared_ptr<UIWindow> keyWindow() const { return UIApplication::sharedApplication()->keyWindow(); }

    // The buttons among a view's subviews, in subview order.
    static std::vector<std::shared_ptr<UIButton>> buttonsIn(const UIView& view)
    {
        std::vector<std::shared_ptr<UIButton>> buttons;
        for (auto& subview : view.subviews())
            if (auto button = std::dynamic_pointer_cast<UIButton>(subview))
                buttons.push_back(button);
        return buttons;
    }

    TestDriver driver;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<BlockBackground> overlay;
};
