/*
 * Puts every application-level and service-client singleton back the way a new process finds it.
 * The reset function is registered with ProcessReset through a namespace-scope constant, so it
 * joins the registered resets at static initialisation, and these run around each test and through
 * resetProcessSingletons. Providers and handlers are removed by passing nullptr, and stores and
 * sessions are reset through their own calls.
 */
#include "Classes/Core/BlockBackground.h"
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/ResourceMgr.h"
#include "Classes/Core/Util.h"
#include "Classes/MainScreen/ZUMIViewController.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Analytics/UsageAnalytics.h"
#include "Platform/Cloud/DBSession.h"
#include "Platform/CoreLocation/CLLocationManager.h"
#include "Platform/Foundation/NSLocale.h"
#include "Platform/MapKit/GMSServices.h"
#include "Platform/MessageUI/MFDesktopMailClient.h"
#include "Platform/MessageUI/MFMessageComposeViewController.h"
#include "Platform/Security/DesktopKeyring.h"
#include "Platform/Social/ACAccountStore.h"
#include "Platform/Social/FBDialogs.h"
#include "Platform/Social/FBSession.h"
#include "Platform/Social/SLComposeViewController.h"
#include "Platform/Social/SLRequest.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/Foundation/HTTPClient.h"
#include "support/LocalMapService.h"
#include "support/TestEnvironment.h"

namespace {

// Everything the application and the outside clients keep for the life of
// the process, put back as a new process finds it.
void resetApplicationSingletons()
{
    BlockBackground::resetShared();
    ConfigureInfo::resetShared();
    CoreObjectMgr::resetShared();
    ResourceMgr::resetShared();
    Util::resetTaskFontMemos();
    // Removes the installed screen-scale provider and fatal-store handler.
    Util::setMainScreenScaleProvider(nullptr);
    setFatalStoreErrorHandler(nullptr);
    ZUMIViewController::routes() = {};
    UsageAnalytics::resetSession();
    GMSServices::reset();
    DBSession::setSharedSession(nullptr);
    FBSession::setActiveSession(nullptr);
    FBDialogs::reset();
    SLRequest::setConsumer("", "");
    SLRequest::setServiceAddress(SLServiceTypeTwitter, "");
    ACAccountStore::resetAccess();
    CLLocationManager::resetAuthorization();
    // Microphone permission goes back to undetermined, and the answer given when it is requested
    // is set back to true.
    auto audio = AVAudioSession::sharedInstance();
    audio->setRecordPermission(AVAudioSessionRecordPermissionUndetermined);
    audio->setRecordPermissionAnswer(true);
    MFMessageComposeViewController::setCanSendText(false);
    MFDesktopMailClient::setEnabled(true);
    NSLocale::resetCurrentLocale();
    // Screen scale goes back to 1, and pending HTTP requests are cancelled.
    UIScreen::mainScreen()->setScale(1);
    HTTPClient::shared().cancelAll();
    resetMapServices();
    DesktopKeyring::resetSession();
}

// Constructing this constant registers the reset; nothing else refers to it.
const ProcessReset applicationSingletons(&resetApplicationSingletons);

} // namespace
