#pragma once

#include "Platform/Foundation/NSRunLoop.h"
#include "support/TestEnvironment.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The manual clock counts seconds since 2001 in a double: at today's dates a
// step of 0.1 s is exact only to about 1e-7 s, so positions compare to 1e-5.

// Every UIKit test starts with a fresh application and no windows.
class UIKitTest : public testing::Test {
public:
    void SetUp() override
    {
        UIApplication::resetSharedApplication();
        UIView::setAnimationsEnabled(true);
        UIScreen::mainScreen()->setScale(1);
    }
    void TearDown() override { UIApplication::resetSharedApplication(); }

    static NSRunLoop& loop() { return NSRunLoop::mainRunLoop(); }
    static double now() { return NSRunLoop::mainRunLoop().now(); }

    // A shown key window filling the screen.
    std::shared_ptr<UIWindow> makeWindow(UIWindowLevel level = UIWindowLevelNormal)
    {
        auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setWindowLevel(level);
        window->makeKeyAndVisible();
        return window;
    }
};

inline std::shared_ptr<UIView> makeView(CGFloat x, CGFloat y, CGFloat w, CGFloat h)
{
    return std::make_shared<UIView>(CGRectMake(x, y, w, h));
}

#define EXPECT_POINT_NEAR(actual, ex, ey)        \
    do {                                         \
        CGPoint p_ = (actual);                   \
        EXPECT_NEAR(p_.x, (ex), 1e-5) << "x";    \
        EXPECT_NEAR(p_.y, (ey), 1e-5) << "y";    \
    } while (0)

#define EXPECT_RECT_NEAR(actual, ex, ey, ew, eh)  \
    do {                                          \
        CGRect r_ = (actual);                     \
        EXPECT_NEAR(r_.origin.x, (ex), 1e-5);     \
        EXPECT_NEAR(r_.origin.y, (ey), 1e-5);     \
        EXPECT_NEAR(r_.size.width, (ew), 1e-5);   \
        EXPECT_NEAR(r_.size.height, (eh), 1e-5);  \
    } while (0)
