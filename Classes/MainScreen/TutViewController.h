#pragma once

#include "Platform/UIKit/UIViewController.h"

#include <array>
#include <memory>

class UIButton;
class UIScrollView;
class TutViewController;

// Told when the tutorial has gone away after its start button.
class TutViewControllerDelegate {
public:
    virtual ~TutViewControllerDelegate() = default;
    virtual void onTutViewController(TutViewController* controller, bool start) { }
};

// The tutorial: eleven full-screen pages side by side in a paging scroll
// view, the last one with the start button. The status bar is hidden while
// it shows and given back its state when it goes.
class TutViewController : public UIViewController {
public:
    static constexpr std::array<const char*, 11> kPages = { "t1_tut1", "t1_tut2_a", "t1_tut2_b", "t1_tut3", "t1_tut4",
        "t1_tut5", "t1_tut6", "t1_tut7", "t1_tut8", "t1_tut9", "t1_tut10" };

    TutViewController() = default;

    void setDelegate(std::weak_ptr<TutViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<TutViewControllerDelegate> delegate() const { return _delegate.lock(); }
    const std::shared_ptr<UIScrollView>& scrollView() const { return _scrollView; }
    bool isStatusBarHidden() const { return _isStatusBarHidden; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void onGetStarted(NSObject* sender);

private:
    friend class TutViewControllerTestAccess;
    const std::shared_ptr<UIButton>& startButton() const { return _startButton; }

    static constexpr double kStartButtonX = 41;
    // The start button's distance from the top of a page of the tall
    // (568-point) screen; on a shorter page it keeps its distance from the
    // bottom instead, so that it stays on screen.
    static constexpr double kStartButtonY = 471;
    static constexpr double kTallPageHeight = 568;

    std::weak_ptr<TutViewControllerDelegate> _delegate;
    std::shared_ptr<UIScrollView> _scrollView;
    std::shared_ptr<UIButton> _startButton;
    bool _isStatusBarHidden = false;
};
