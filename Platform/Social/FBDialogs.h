#pragma once

#include "Platform/Foundation/NSError.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

// The social network's own share dialog: its web page, opened in the
// browser with the link to share, which sends the person back to the
// application's URL scheme ("fb<appID>://dialog/share") with the outcome.
// One dialog at a time; main thread.
class FBDialogs {
public:
    // "didComplete" ("1") and "completionGesture" ("post" or "cancel").
    using Results = std::map<std::string, std::string>;
    using Handler = std::function<void(const std::optional<NSError>& error, const Results& results)>;

    // The dialog's web address, from the service settings.
    static void setShareDialogAddress(const std::string& address);

    // Opens the dialog; false (and the handler never called) when it cannot
    // be shown: no address or application id, or no browser took it. A
    // dialog still waiting is given up as cancelled first.
    static bool presentShareDialogWithLink(const std::string& link, Handler handler);

    // Whether the URL was the answer of the dialog that is waiting: its
    // scheme and path, and the state it was opened with. The handler gets
    // the outcome then.
    static bool handleOpenURL(const std::string& url);

    // Forgets the waiting dialog and the address (tests).
    static void reset();
};
