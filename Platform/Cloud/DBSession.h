#pragma once

#include "Platform/Foundation/NSObject.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The cloud-storage client's session for one application key. The account's
// login comes back as a URL of the scheme "db-<appKey>"
// ("db-KEY://1/connect?oauth_token=…&oauth_token_secret=…&uid=…", or
// "…/cancel"); the credentials it carries are kept in a private file of the
// home, so the account stays linked across launches until unlinked. Main
// thread.
class DBSession : public NSObject {
public:
    DBSession(std::string appKey, std::string appSecret, std::string root);

    static std::shared_ptr<DBSession> sharedSession();
    static void setSharedSession(std::shared_ptr<DBSession> session);

    const std::string& appKey() const { return _appKey; }
    const std::string& appSecret() const { return _appSecret; }
    const std::string& root() const { return _root; }
    std::string urlScheme() const { return "db-" + _appKey; }

    bool isLinked() const { return _credentials.has_value(); }
    // The linked account, if any.
    std::vector<std::string> userIds() const;
    // Whether the URL was the login's answer to this session (taken even when
    // the login was cancelled, which links nothing).
    bool handleOpenURL(const std::string& url);
    void unlinkAll();

    std::string credentialsPath() const;

private:
    struct Credentials {
        std::string userId, token, secret;
    };
    void loadCredentials();

    std::string _appKey, _appSecret, _root;
    std::optional<Credentials> _credentials;
};
