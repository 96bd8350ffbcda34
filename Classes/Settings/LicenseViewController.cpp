/*
 * Shows every licence text in one non-editable text view that fills the page and resizes with it.
 * The text is put together once, when the view loads: the map services' licence info first, then
 * three licence files from the bundle, each part closed by a blank line.
 */
#include "Classes/Settings/LicenseViewController.h"

#include "Classes/Core/Util.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/MapKit/GMSServices.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITextView.h"

namespace {

// A part that cannot be found says so rather than leaving a hole.
std::string orMissing(const std::optional<std::string>& text, const std::string& name)
{
    // For example, a "Naver" file that cannot be found gives (The licence text "Naver" is
    // missing.) in its place.
    return text ? *text : "(The licence text \"" + name + "\" is missing.)";
}

} // namespace

std::string LicenseViewController::licenseText()
{
    std::string text;
    // Only a starting capacity; the string grows as the parts are appended.
    text.reserve(1024);
    text += orMissing(GMSServices::openSourceLicenseInfo(), "MapData") + "\n\n";
    for (const char* name : { "WoowaBrothers", "Naver", "Dropbox" })
        text += orMissing(NSBundle::mainBundle().stringForResource(name, "license"), name) + "\n\n";
    return text;
}

void LicenseViewController::loadView()
{
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(UIColor::whiteColor());
    _tv_content = std::make_shared<UITextView>(root->bounds());
    _tv_content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _tv_content->setEditable(false);
    _tv_content->setFont(UIFont::systemFontOfSize(12));
    root->addSubview(_tv_content);
    setView(root);
}

void LicenseViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    navigationItem()->setLeftBarButtonItem(
        Util::backButtonItemWithTarget(self<LicenseViewController>(), &LicenseViewController::onBack));
    // Relies on loadView having made _tv_content first.
    _tv_content->setText(licenseText());
}

void LicenseViewController::onBack(NSObject* sender)
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
