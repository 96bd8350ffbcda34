#include "Classes/Settings/NavigationUtil.h"

#include "Classes/Settings/SettingsPage.h"
#include "Platform/UIKit/UIImage.h"

// ---- NavigationUtil ------------------------------------------------------------------

std::shared_ptr<UINavigationController> NavigationUtil::customizedNavigationController()
{
    auto navigation = std::make_shared<UINavigationController>([] { return std::make_shared<SCNavigationBar>(); });
    auto bar = navigation->navigationBar();
    bar->setTintColor(barTint());
    bar->setBackgroundImage(UIImage::imageNamed(kBarImage), UIBarMetrics::Default);
    return navigation;
}

std::shared_ptr<NavigationUtil> NavigationUtil::defaultNavigation()
{
    // A function-local static is made once even when first asked for from
    // two threads at the same time.
    static const std::shared_ptr<NavigationUtil> shared = std::make_shared<NavigationUtil>();
    return shared;
}

void NavigationUtil::navigationControllerWillShowViewController(
    UIViewController* navigationController, UIViewController* viewController, bool animated)
{
    if (auto* navigation = dynamic_cast<UINavigationController*>(navigationController))
        navigation->navigationBar()->setBackgroundImage(UIImage::imageNamed(kBarImage), UIBarMetrics::Default);
    if (auto page = dynamic_cast<SettingsPageUpdating*>(viewController))
        page->update();
}
