/*
 * Runs the share dialog as a round trip through the browser. presentShareDialogWithLink builds the
 * dialog's address with a fresh random state and opens it, then stores that state and the handler
 * as the single pending dialog. handleOpenURL later matches the returning URL's scheme, host, path
 * and state against the pending dialog before handing the outcome to the handler. The dialog
 * address and the pending dialog live in function-local statics, and reset clears both.
 */
#include "Platform/Social/FBDialogs.h"

#include "Platform/Foundation/NSProcessInfo.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Foundation/NSURLComponents.h"
#include "Platform/Foundation/ProcessReset.h"
#include "Platform/Social/FBSession.h"
#include "Platform/UIKit/UIApplication.h"

namespace {

const ProcessReset dialogs(&FBDialogs::reset);

// The one dialog awaiting its answer: the state sent with it and the handler to call.
struct Pending {
    std::string state;
    FBDialogs::Handler handler;
};

std::string& addressSlot()
{
    static std::string address;
    return address;
}

std::optional<Pending>& pendingSlot()
{
    static std::optional<Pending> pending;
    return pending;
}

std::string redirectURI() { return "fb" + FBSession::defaultAppID() + "://dialog/share"; }

} // namespace

void FBDialogs::setShareDialogAddress(const std::string& address) { addressSlot() = address; }

void FBDialogs::reset()
{
    addressSlot().clear();
    pendingSlot().reset();
}

bool FBDialogs::presentShareDialogWithLink(const std::string& link, Handler handler)
{
    const std::string& address = addressSlot();
    if (address.empty() || FBSession::defaultAppID().empty())
        return false;
    // Moving from the optional leaves it engaged, so it is reset explicitly. The earlier handler
    // then hears a cancel before the new dialog opens.
    if (auto earlier = std::move(pendingSlot())) {
        pendingSlot().reset();
        if (earlier->handler)
            earlier->handler(std::nullopt, { { "didComplete", "1" }, { "completionGesture", "cancel" } });
    }
    // The state ties the answer to this dialog: a URL made up elsewhere
    // cannot report a post that never happened.
    const std::string state = NSProcessInfo::processInfo().globallyUniqueString();
    // The state is appended to the redirect URI, and the whole URI is percent-encoded as one query
    // value, so the dialog hands it back unchanged.
    const std::string url = address + "?app_id=" + NSStringByAddingPercentEncodingForQueryValue(FBSession::defaultAppID())
        + "&display=page&href=" + NSStringByAddingPercentEncodingForQueryValue(link)
        + "&redirect_uri=" + NSStringByAddingPercentEncodingForQueryValue(redirectURI() + "?state=" + state);
    if (!UIApplication::sharedApplication()->openURL(url))
        return false;
    // The handler is stored only after the browser took the URL; on failure it is dropped without
    // being called, though an earlier dialog has already been cancelled.
    pendingSlot() = Pending { state, std::move(handler) };
    return true;
}

bool FBDialogs::handleOpenURL(const std::string& url)
{
    auto& pending = pendingSlot();
    if (!pending)
        return false;
    auto components = NSURLComponents::componentsWithString(url);
    if (!components || components->scheme() != "fb" + FBSession::defaultAppID() || components->host() != "dialog"
        || components->path() != "/share")
        return false;
    auto items = components->queryItems();
    // A wrong or missing state returns false and leaves the dialog still waiting.
    if (NSURLComponents::valueForItem(items, "state") != pending->state)
        return false;
    auto handler = std::move(pending->handler);
    // The pending dialog is cleared before the handler runs, so the handler may open a new dialog.
    pending.reset();
    if (!handler)
        return true;
    auto errorCode = NSURLComponents::valueForItem(items, "error_code");
    // 4201: the person closed the dialog.
    if (errorCode && *errorCode != "4201") {
        handler(NSError { FacebookSDKDomain, FBErrorDialog,
                    NSURLComponents::valueForItem(items, "error_message").value_or("The share dialog failed") },
            {});
        return true;
    }
    // A post counts only with a post_id and no error code; error 4201 and an answer without a
    // post_id both report a cancel.
    const bool posted = !errorCode && NSURLComponents::valueForItem(items, "post_id").has_value();
    handler(std::nullopt, { { "didComplete", "1" }, { "completionGesture", posted ? "post" : "cancel" } });
    return true;
}
