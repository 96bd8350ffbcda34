#pragma once

#include "Platform/UIKit/UIViewController.h"

#include <memory>

class UIButton;
class UILabel;

// The page with the application's version and the ways to reach its
// makers: their contact address and the product's two social pages, each
// opened by the system.
class InfoViewController : public UIViewController {
public:
    const std::shared_ptr<UILabel>& labelVersion() const { return _labelVersion; }

    void loadView() override;
    void viewDidLoad() override;
    void onBack(NSObject* sender);
    void onEmail(NSObject* sender);
    void onTwitter(NSObject* sender);
    void onFacebook(NSObject* sender);

private:
    std::shared_ptr<UILabel> _labelVersion;
};
