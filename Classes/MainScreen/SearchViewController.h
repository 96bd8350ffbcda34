#pragma once

#include "Platform/UIKit/UIViewController.h"

#include <memory>

class UIView;

// A screen with a bar that slides up onto its bottom edge the first time
// the screen shows, and stays there afterwards.
class SearchViewController : public UIViewController {
public:
    void loadView() override;
    // Deliberately does nothing, not even the base class's work.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    const std::shared_ptr<UIView>& view_bar() const { return _view_bar; }
    bool isAnimatedComplete() const { return _isAnimatedComplete; }

private:
    static constexpr double kBarHeight = 44;
    static constexpr double kSlideDuration = 0.25;

    std::shared_ptr<UIView> _view_bar;
    bool _isAnimatedComplete = false;
};
