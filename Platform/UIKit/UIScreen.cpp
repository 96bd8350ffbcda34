/*
 * Keeps one shared main screen, made on first use, whose scale a process reset returns to 1. The
 * application frame is the bounds less the status bar's height at the top.
 */
#include "Platform/UIKit/UIScreen.h"

#include "Platform/Foundation/ProcessReset.h"
#include "Platform/UIKit/UIApplication.h"

namespace {

const ProcessReset mainScreenScale([] { UIScreen::mainScreen()->setScale(1); });

} // namespace

std::shared_ptr<UIScreen> UIScreen::mainScreen()
{
    static auto screen = std::make_shared<UIScreen>();
    return screen;
}

CGRect UIScreen::applicationFrame() const
{
    CGRect bar = UIApplication::sharedApplication()->statusBarFrame();
    CGRect b = bounds();
    return CGRectMake(0, bar.size.height, b.size.width, b.size.height - bar.size.height);
}
