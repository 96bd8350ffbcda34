/*
 * Makes the settings' navigation controller carry an SCNavigationBar by archiving a plain
 * controller and reading it back with the platform bar's class name mapped to SCNavigationBar,
 * then tints the bar and sets its image. SCNavigationBar puts its own class name ahead of the
 * platform bar's hierarchy and reads itself through decodedBar. The shared NavigationUtil, as
 * delegate, puts the bar image back before each page is shown and calls update() on pages that
 * implement SettingsPageUpdating.
 */
#include "Classes/Settings/NavigationUtil.h"

#include "Classes/Settings/SettingsPage.h"
#include "Platform/Foundation/NSKeyedArchiver.h"
#include "Platform/Foundation/NSKeyedUnarchiver.h"
#include "Platform/UIKit/UIImage.h"

#include <stdexcept>

// ---- SCNavigationBar -----------------------------------------------------------------

std::vector<std::string> SCNavigationBar::classHierarchyForCoder() const
{
    // The most specific class comes first, so SCNavigationBar is listed ahead of every class the
    // platform bar names.
    auto classes = UINavigationBar::classHierarchyForCoder();
    classes.insert(classes.begin(), kClassName);
    return classes;
}

std::shared_ptr<SCNavigationBar> SCNavigationBar::initWithCoder(NSKeyedUnarchiver& coder)
{
    return decodedBar<SCNavigationBar>(coder);
}

// ---- NavigationUtil ------------------------------------------------------------------

std::shared_ptr<UINavigationController> NavigationUtil::customizedNavigationController()
{
    auto plain = std::make_shared<UINavigationController>();
    // Asked for so the archived controller holds a bar, which the class mapping below reads back
    // as an SCNavigationBar.
    plain->navigationBar();
    std::shared_ptr<UINavigationController> navigation;
    // The report thrown if archiving or opening the archive fails without an error of its own; an
    // error from decoding replaces it.
    NSError error { NSCocoaErrorDomain, NSCoderReadCorruptError, "the controller could not be archived" };
    if (auto data = NSKeyedArchiver::archivedDataWithRootObject(*plain))
        if (auto coder = NSKeyedUnarchiver::unarchiverForReadingData(*data, &error)) {
            // Every archived UINavigationBar is read back as an SCNavigationBar.
            coder->setClassForClassName(NSKeyedUnarchiver::classOf<SCNavigationBar>(), UINavigationBar::kClassName);
            navigation = coder->decodeRootObjectOfClass<UINavigationController>();
            if (coder->error())
                error = *coder->error();
        }
    // The archive is made here and read at once: a failure is a fault of
    // this program, not of anything outside.
    if (!navigation)
        throw std::logic_error("the settings' navigation controller: " + error.localizedDescription());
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
    // Each page is shown with the settings' bar image, whatever image the bar held before.
    if (auto* navigation = dynamic_cast<UINavigationController*>(navigationController))
        navigation->navigationBar()->setBackgroundImage(UIImage::imageNamed(kBarImage), UIBarMetrics::Default);
    // Only pages that implement SettingsPageUpdating are asked to refresh; other pages are shown
    // unchanged.
    if (auto page = dynamic_cast<SettingsPageUpdating*>(viewController))
        page->update();
}
