/*
 * Builds the info page in code: a mark image, a centred version label and a column of three link
 * buttons. Each button hands an address from SettingsLinks to the system to open. loadView lays
 * the page out and viewDidLoad only fills in the version from the bundle, so the label must exist
 * before viewDidLoad runs. Back pops the page from its navigation controller.
 */
#include "Classes/Settings/InfoViewController.h"

#include "Classes/Core/Util.h"
#include "Classes/Settings/SettingsLinks.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"

void InfoViewController::loadView()
{
    // The root fills the screen and resizes with its container; the child frames are fixed points.
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));

    auto mark = std::make_shared<UIImageView>(UIImage::imageNamed("info_zumi_mark"));
    mark->setFrame(CGRect { 112, 30, 96, 96 });
    root->addSubview(mark);

    // Kept in a member because its text is set later, in viewDidLoad.
    _labelVersion = std::make_shared<UILabel>(CGRect { 20, 136, 280, 30 });
    _labelVersion->setBackgroundColor(UIColor::clearColor());
    _labelVersion->setTextAlignment(NSTextAlignmentCenter);
    _labelVersion->setFont(UIFont::fontWithName("HelveticaNeue-Bold", 17));
    _labelVersion->setTextColor(UIColor::colorWithWhite(0.2, 1));
    root->addSubview(_labelVersion);

    // Each entry pairs a button title with the member it triggers, so the loop below makes every
    // button the same way.
    struct Link {
        const char* title;
        void (InfoViewController::*action)(NSObject*);
    };
    const Link links[] = { { "E-mail", &InfoViewController::onEmail }, { "Twitter", &InfoViewController::onTwitter },
        { "Facebook", &InfoViewController::onFacebook } };
    // Buttons start at y 190 and step 56 down (190, 246, 302), leaving 16 points between the
    // 40-point buttons.
    double y = 190;
    for (const Link& link : links) {
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setFrame(CGRect { 60, y, 200, 40 });
        button->setBackgroundImage(UIImage::imageNamed("info_link_button"), UIControlStateNormal);
        button->setBackgroundImage(UIImage::imageNamed("info_link_button_over"), UIControlStateHighlighted);
        button->setTitle(std::string(link.title), UIControlStateNormal);
        button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue-Bold", 16));
        button->addTarget(self<InfoViewController>(), link.action, UIControlEventTouchUpInside);
        root->addSubview(button);
        y += 56;
    }
    setView(root);
}

void InfoViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    navigationItem()->setLeftBarButtonItem(
        Util::backButtonItemWithTarget(self<InfoViewController>(), &InfoViewController::onBack));
    auto version = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString");
    // Without a version string in the info dictionary, the label shows only its fixed prefix.
    _labelVersion->setText("ZUMI Version " + version.value_or(""));
}

void InfoViewController::onBack(NSObject* sender)
{
    // Does nothing when the page is not inside a navigation controller.
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// The mail address is opened as given, while the two web pages below are percent-escaped first.
void InfoViewController::onEmail(NSObject* sender) { UIApplication::sharedApplication()->openURL(SettingsLinks::contactMail()); }

void InfoViewController::onTwitter(NSObject* sender)
{
    UIApplication::sharedApplication()->openURL(NSStringByAddingPercentEscapes(SettingsLinks::twitterPage()));
}

void InfoViewController::onFacebook(NSObject* sender)
{
    UIApplication::sharedApplication()->openURL(NSStringByAddingPercentEscapes(SettingsLinks::facebookPage()));
}
