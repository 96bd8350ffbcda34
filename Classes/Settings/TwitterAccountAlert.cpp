/*
 * Shows an alert asking for a Twitter account to be configured. Its OK button does nothing, and
 * its SIGN IN button presents the platform's account sign-in sheet over the given presenter. The
 * presenter is captured weakly, so a pending alert does not keep it alive. If the presenter is
 * gone or no sheet can be made, SIGN IN does nothing.
 */
#include "Classes/Settings/TwitterAccountAlert.h"

#include "Classes/Core/BlockAlertView.h"
#include "Platform/Social/ACAccountSignInViewController.h"
#include "Platform/Social/SLRequest.h"

void TwitterAccountAlert::show(const std::shared_ptr<UIViewController>& presenter)
{
    auto alert = BlockAlertView::alertWithTitle("ERROR SIGNING IN", "Please configure a Twitter account in Settings.");
    alert->addButtonWithTitle("OK", nullptr);
    std::weak_ptr<UIViewController> weakPresenter = presenter;
    alert->setGreenButtonWithTitle("SIGN IN", [weakPresenter] {
        auto shown = weakPresenter.lock();
        auto sheet = ACAccountSignInViewController::signInViewControllerForServiceType(SLServiceTypeTwitter);
        if (!shown || !sheet)
            return;
        // The sheet holds its completion handler, so the handler captures it weakly; a strong
        // capture would make the sheet keep itself alive.
        std::weak_ptr<ACAccountSignInViewController> weakSheet = sheet;
        // The user taps again once the account is there, as after adding
        // it in the system's settings.
        sheet->setCompletionHandler([weakSheet](const std::optional<ACAccount>&) {
            if (auto sheet = weakSheet.lock())
                sheet->dismissViewControllerAnimated(true, nullptr);
        });
        shown->presentViewController(sheet, true, nullptr);
    });
    alert->show();
}
