#pragma once

#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <string>

class UITextView;

// The read-only page of the licence texts of what the application uses: the
// map data's, then the bundle's "WoowaBrothers", "Naver" and "Dropbox"
// licence files, each followed by two line breaks.
class LicenseViewController : public UIViewController {
public:
    const std::shared_ptr<UITextView>& tv_content() const { return _tv_content; }

    void loadView() override;
    void viewDidLoad() override;
    void onBack(NSObject* sender);

private:
    // The whole text the page shows.
    static std::string licenseText();

    std::shared_ptr<UITextView> _tv_content;
};
