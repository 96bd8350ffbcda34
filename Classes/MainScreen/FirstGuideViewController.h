#pragma once

#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>

class UIButton;

// The one-time overlay shown when the user's first task is in: what to do
// with a task next. Its close button runs the handler the presenter set.
class FirstGuideViewController : public UIViewController {
public:
    using CloseHandler = std::function<void(FirstGuideViewController* guide)>;

    FirstGuideViewController() = default;

    // The property is named setCloseHandler, so its setter reads
    // setSetCloseHandler.
    const CloseHandler& setCloseHandler() const { return _setCloseHandler; }
    void setSetCloseHandler(CloseHandler handler) { _setCloseHandler = std::move(handler); }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override
    {
        return orientation == UIInterfaceOrientation::Portrait;
    }

    void onClose(NSObject* sender);

private:
    friend class FirstGuideViewControllerTestAccess;
    const std::shared_ptr<UIButton>& closeButton() const { return _closeButton; }

    CloseHandler _setCloseHandler;
    std::shared_ptr<UIButton> _closeButton;
};
