#pragma once

#include "Platform/UIKit/UIViewController.h"

#include <memory>

class UIActivityIndicatorView;

// The busy popup: a spinning wheel over a dimmed screen while a capture
// screen converts or looks something up. Shown and hidden as an in-view
// popup with the popup's default fading overlay. While it is up the device
// neither dims nor locks: the wait may be longer than the idle timeout.
class IndicatorViewController : public UIViewController {
public:
    IndicatorViewController() = default;
    ~IndicatorViewController() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override
    {
        return orientation == UIInterfaceOrientation::Portrait;
    }

    const std::shared_ptr<UIActivityIndicatorView>& activityView() const { return _activityView; }

private:
    std::shared_ptr<UIActivityIndicatorView> _activityView;
};
