#pragma once

#include "AppDelegateTestsSupport.h"

#include <memory>

// The whole application launched with the status bar shown, so that a
// full-screen editor presented by the main screen lays itself out below it.
class EditorScreenTest : public AppDelegateTest {
public:
    void SetUp() override
    {
        AppDelegateTest::SetUp();
        settingsOfAnEarlierRun();
        settings()->setIsShowStatusBar(true);
        settings()->save();
        launch();
    }

    // As the main screen opens an editor: modally, animated, until it stands.
    void present(const std::shared_ptr<UIViewController>& editor)
    {
        mainScreen()->presentViewController(editor, true, nullptr);
        driver.advance(1);
    }
};
