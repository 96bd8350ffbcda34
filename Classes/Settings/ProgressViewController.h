#pragma once

#include "Platform/UIKit/UIViewController.h"

#include <memory>

class UIActivityIndicatorView;
class UIProgressView;

// The transfer popup of the cloud backup: a spinning wheel and a progress
// bar in a dark box over the dimmed page. While it is up the network
// indicator shows and the device neither dims nor locks.
class ProgressViewController : public UIViewController {
public:
    ProgressViewController() = default;
    ~ProgressViewController() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override
    {
        return orientation == UIInterfaceOrientation::Portrait;
    }

    // Sets the bar, 0.0 to 1.0.
    void update(float progress);

    const std::shared_ptr<UIActivityIndicatorView>& activityView() const { return _activityView; }
    const std::shared_ptr<UIProgressView>& progressView() const { return _progressView; }

private:
    std::shared_ptr<UIActivityIndicatorView> _activityView;
    std::shared_ptr<UIProgressView> _progressView;
};
