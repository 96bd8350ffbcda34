#include "Platform/Cloud/DBSession.h"

#include "Platform/Foundation/NSURLComponents.h"
#include "Platform/Foundation/PrivateFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace {

constexpr size_t kMaxCredentialBytes = 16 * 1024;

std::shared_ptr<DBSession>& sharedSlot()
{
    static std::shared_ptr<DBSession> session;
    return session;
}

bool isCredential(const std::string& value)
{
    return !value.empty() && value.size() <= 1024 && std::all_of(value.begin(), value.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.';
    });
}

} // namespace

DBSession::DBSession(std::string appKey, std::string appSecret, std::string root)
    : _appKey(std::move(appKey))
    , _appSecret(std::move(appSecret))
    , _root(std::move(root))
{
    loadCredentials();
}

std::shared_ptr<DBSession> DBSession::sharedSession() { return sharedSlot(); }
void DBSession::setSharedSession(std::shared_ptr<DBSession> session) { sharedSlot() = std::move(session); }

std::string DBSession::credentialsPath() const
{
    // The key goes into a file name: only its safe characters.
    std::string name = _appKey;
    std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return privateFilePath("Cloud", "credentials-" + name + ".json");
}

void DBSession::loadCredentials()
{
    auto bytes = readPrivateFile(credentialsPath(), kMaxCredentialBytes);
    if (!bytes)
        return;
    auto stored = nlohmann::json::parse(*bytes, nullptr, false);
    if (stored.is_discarded() || !stored.is_object())
        return;
    auto field = [&](const char* name) -> std::string {
        auto it = stored.find(name);
        return it != stored.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    Credentials c { field("uid"), field("token"), field("secret") };
    if (isCredential(c.userId) && isCredential(c.token) && isCredential(c.secret))
        _credentials = std::move(c);
}

std::vector<std::string> DBSession::userIds() const
{
    return _credentials ? std::vector<std::string> { _credentials->userId } : std::vector<std::string> {};
}

bool DBSession::handleOpenURL(const std::string& url)
{
    auto parts = NSURLComponents::componentsWithString(url);
    if (!parts || parts->scheme() != urlScheme() || parts->host() != "1")
        return false;
    if (parts->path() == "/cancel")
        return true;
    if (parts->path() != "/connect")
        return false;
    auto items = parts->queryItems();
    Credentials c { NSURLComponents::valueForItem(items, "uid").value_or(""),
        NSURLComponents::valueForItem(items, "oauth_token").value_or(""),
        NSURLComponents::valueForItem(items, "oauth_token_secret").value_or("") };
    // A login answer that does not hold up links nothing, but it was ours.
    if (!isCredential(c.userId) || !isCredential(c.token) || !isCredential(c.secret))
        return true;
    nlohmann::json stored { { "uid", c.userId }, { "token", c.token }, { "secret", c.secret } };
    writePrivateFile(credentialsPath(), stored.dump());
    _credentials = std::move(c);
    return true;
}

void DBSession::unlinkAll()
{
    _credentials.reset();
    removePrivateFile(credentialsPath());
}
