/*
 * Drives the cloud client against a LocalCloudService installed for each test, covering the
 * challenge-based login, token renewal, metadata, delete, single and session uploads, downloads,
 * request order and cancellation. CloudTest hooks the application's URL handler so that login
 * pages land in opened, builds a DBSession for the service's app key, and signs in through link().
 * newClient makes a DBRestClient that reports to a Recorder. Calls only queue work: tests expect
 * nothing to be reported until finish() lets LocalCloudService settle, and then they compare the
 * recorder's event lines. Faults are armed per endpoint with failNext before the call they should
 * hit.
 */
#include "support/ClientsTestAccess.h"
#include "support/LocalCloudService.h"
#include "support/TemporaryHome.h"
#include "support/TestEnvironment.h"

#include "Platform/Cloud/DBRestClient.h"
#include "Platform/Cloud/DBSession.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/UIKit/UIApplication.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Fault = LocalCloudService::Fault;

// The remote path the tests back up to and restore from.
constexpr const char* kBackup = "/Backup/ZUMI.sqlite";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Returns the whole file as bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return bytes;
}

bool isPrivate(const std::string& path)
{
    using P = fs::perms;
    // True when neither group nor others hold any permission bit.
    return (fs::status(path).permissions() & (P::group_all | P::others_all)) == P::none;
}

// Every callback as a line, in the order it came; progress separately.
struct Recorder : DBRestClientDelegate {
    // One line per callback, such as "metadata /path" or "upload failed 409".
    std::vector<std::string> events;
    // Every progress value reported, in arrival order.
    std::vector<float> progress;
    // Metadata from the last successful metadata or upload callback.
    DBMetadata metadata;
    DBError error;

    // Keeps the error and logs the call's name with its numeric code.
    void fail(const char* what, const DBError& e)
    {
        error = e;
        events.push_back(std::string(what) + " " + std::to_string(e.code));
    }
    void restClientLoadedMetadata(DBRestClient*, const DBMetadata& m) override
    {
        metadata = m;
        events.push_back("metadata " + m.path);
    }
    void restClientLoadMetadataFailedWithError(DBRestClient*, const DBError& e) override { fail("metadata failed", e); }
    void restClientUploadProgress(DBRestClient*, float p, const std::string& dest, const std::string&) override
    {
        // Adds a line only when the previous one is not already progress for this destination, so
        // a transfer's many updates read as one event.
        if (events.empty() || events.back() != "progress " + dest)
            events.push_back("progress " + dest);
        progress.push_back(p);
    }
    void restClientUploadedFile(DBRestClient*, const std::string& dest, const std::string& src, const DBMetadata& m) override
    {
        metadata = m;
        events.push_back("uploaded " + dest + " from " + fs::path(src).filename().string());
    }
    void restClientUploadFileFailedWithError(DBRestClient*, const DBError& e) override { fail("upload failed", e); }
    void restClientLoadProgress(DBRestClient*, float p, const std::string& dest) override
    {
        if (events.empty() || events.back() != "progress " + dest)
            events.push_back("progress " + dest);
        progress.push_back(p);
    }
    void restClientLoadedFile(DBRestClient*, const std::string& dest) override { events.push_back("loaded " + dest); }
    void restClientLoadFileFailedWithError(DBRestClient*, const DBError& e) override { fail("load failed", e); }
    void restClientDeletedPath(DBRestClient*, const std::string& path) override { events.push_back("deleted " + path); }
    void restClientDeletePathFailedWithError(DBRestClient*, const DBError& e) override { fail("delete failed", e); }
};

// Progress that only moves forward, within 0…1, and ends whole.
void expectWholeProgress(const std::vector<float>& progress)
{
    ASSERT_FALSE(progress.empty());
    // is_sorted checks for non-decreasing values, so repeated values pass.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(progress.front(), 0.0f);
    EXPECT_EQ(progress.back(), 1.0f);
}

// A call the service (or the connection) fails, and the code reported.
struct FailingCall {
    const char* name;
    // nullopt means no fault is armed, and the call fails on its own input, such as a path that
    // does not exist.
    std::optional<Fault> fault;
    std::string path;
    // Either an HTTP status or an NSURLError value.
    int code;
};

struct AuthorizationFailures : DBSessionDelegate {
    std::vector<std::string> users;
    // Collects the user id from each authorization failure the session reports.
    void sessionDidReceiveAuthorizationFailure(DBSession*, const std::string& userId) override { users.push_back(userId); }
};

class CloudTest : public testing::Test {
protected:
    void SetUp() override
    {
        cloud.install();
        // The system: it opens every page it is handed, in the browser.
        UIApplication::sharedApplication()->setURLHandler([this](const std::string& url, bool open) {
            // Pages are recorded only when open is set; the handler answers true for every URL.
            if (open)
                opened.push_back(url);
            return true;
        });
        // The secret given here is checked later never to appear in the login page.
        session = std::make_shared<DBSession>(LocalCloudService::kAppKey, "zumilocalsecret01", "sandbox");
        session->setDelegate(&failures);
    }

    // Removes the handler, whose lambda captures this fixture.
    void TearDown() override { UIApplication::sharedApplication()->setURLHandler(nullptr); }

    void link() { ASSERT_TRUE(cloud.signIn(*session, opened)); }

    // The limit is the largest file sent in a single request; a smaller one forces an upload
    // session.
    std::shared_ptr<DBRestClient> newClient(std::uint64_t limit = DBRestClient::kSingleUploadLimit)
    {
        auto client = std::make_shared<DBRestClient>(session, limit);
        client->setDelegate(&recorder);
        return client;
    }

    // settle reports whether the work finished; a false result fails the test.
    void finish() { ASSERT_TRUE(LocalCloudService::settle()); }

    std::string local(const std::string& name) const { return home.path() + "/" + name; }

    // Files left beside a download's destination (half downloads).
    std::vector<std::string> leftovers() const
    {
        // Scans only the top level of the home directory for names containing ".part".
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(home.path()))
            if (entry.path().filename().string().find(".part") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }

    TemporaryHome home;
    LocalCloudService cloud;
    std::shared_ptr<DBSession> session;
    AuthorizationFailures failures;
    Recorder recorder;
    // The pages the system was handed to open, in order.
    std::vector<std::string> opened;
};

// ---- login ----

TEST_F(CloudTest, TheLoginOpensTheBrowserWithAChallengeAndLinksOnlyOnItsOwnAnswer)
{
    EXPECT_FALSE(session->isLinked());
    // The scheme is "db-" followed by the app key.
    EXPECT_EQ(DBSessionTestAccess::urlScheme(*session), "db-zumilocalapp01");
    session->linkFromController(nullptr);
    ASSERT_FALSE(opened.empty());
    std::string page = opened.back();
    // The login goes to the service's authorize page; its parameters are read back from the query.
    ASSERT_TRUE(page.starts_with(cloud.url("/oauth2/authorize?"))) << page;
    auto items = NSURLComponents::componentsWithString(page)->queryItems();
    auto field = [&](const char* name) { return NSURLComponents::valueForItem(items, name).value_or(""); };
    EXPECT_EQ(field("client_id"), "zumilocalapp01");
    EXPECT_EQ(field("redirect_uri"), "db-zumilocalapp01://1/connect");
    EXPECT_EQ(field("code_challenge_method"), "S256");
    // A 32-byte digest takes 43 base64url characters without padding.
    EXPECT_EQ(field("code_challenge").size(), 43u) << "a SHA-256 digest in base64url";
    EXPECT_GE(field("state").size(), 22u);
    EXPECT_EQ(page.find("zumilocalsecret01"), std::string::npos) << "the secret never leaves the application";

    // approve returns the redirect URL the service sends back for this page.
    std::string answer = cloud.approve(page);
    std::string state = field("state");
    struct {
        std::string url;
        bool taken;
    } strangers[] = {
        { "db-otherkey://1/connect?code=c&state=" + state, false },
        { "db-zumilocalapp01://2/connect?code=c&state=" + state, false },
        { "db-zumilocalapp01://1/connect?code=c&state=forged", false },
        { "db-zumilocalapp01://1/connect?code=c", false },
        { "zumi://1/connect?code=c&state=" + state, false },
    };
    // None of these match: another key's scheme, host 2 instead of 1, a forged state, no state, or
    // an unrelated scheme. Each is refused and links nothing.
    for (auto& c : strangers) {
        EXPECT_EQ(session->handleOpenURL(c.url), c.taken) << c.url;
        EXPECT_FALSE(session->isLinked()) << c.url;
    }
    // A second session of the key (the backup screen opened anew) takes
    // the answer to the login the first one started.
    auto later = std::make_shared<DBSession>(LocalCloudService::kAppKey, "zumilocalsecret01", "sandbox");
    EXPECT_TRUE(later->handleOpenURL(answer));
    EXPECT_TRUE(later->isLinked()) << "linked as soon as the answer is in";
    // An answer that was already redeemed is refused the second time.
    EXPECT_FALSE(later->handleOpenURL(answer)) << "an answer is good once";
    // The code exchange completes only once the service settles; after that the account id is
    // known.
    finish();
    EXPECT_EQ(later->userIds(), std::vector<std::string> { "dbid:local-account" });
    auto token = cloud.requestsTo("/oauth2/token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].form["grant_type"], "authorization_code");
    // Exactly one token request, an authorization_code grant sent without client_secret.
    EXPECT_EQ(token[0].form.count("client_secret"), 0u);

    // The tokens stay owner-only in the home's Library, for later launches.
    EXPECT_TRUE(DBSessionTestAccess::credentialsPath(*later).starts_with(home.path() + "/Library/"));
    EXPECT_TRUE(isPrivate(DBSessionTestAccess::credentialsPath(*later)));
    // A fresh session for the same key finds the saved credentials and is linked; a session for
    // another key is not.
    EXPECT_TRUE(DBSession(LocalCloudService::kAppKey, "s", "sandbox").isLinked());
    EXPECT_FALSE(DBSession("anotherkey01", "s", "sandbox").isLinked());
    // unlinkAll deletes the credentials file, so new sessions start unlinked.
    later->unlinkAll();
    EXPECT_FALSE(later->isLinked());
    EXPECT_FALSE(fs::exists(DBSessionTestAccess::credentialsPath(*later)));
    EXPECT_FALSE(DBSession(LocalCloudService::kAppKey, "s", "sandbox").isLinked());
}

TEST_F(CloudTest, ARefusedOrCancelledLoginLinksNothing)
{
    session->linkFromController(nullptr);
    std::string page = opened.back();
    // A refused answer is still taken as this login's reply, but it links nothing and never
    // reaches the token endpoint.
    EXPECT_TRUE(session->handleOpenURL(LocalCloudService::refuse(page)));
    EXPECT_FALSE(session->isLinked());
    EXPECT_TRUE(cloud.requestsTo("/oauth2/token").empty());

    // The service refuses the code at the exchange: unlinked again, and the
    // request that waited for it fails as unauthorised.
    session->linkFromController(nullptr);
    page = opened.back();
    // The next exchange gets a 400. handleOpenURL still takes the answer, and the metadata call
    // queued behind the exchange fails as 401.
    cloud.failNext("/oauth2/token", Fault::withStatus(400, "invalid_grant"));
    ASSERT_TRUE(session->handleOpenURL(cloud.approve(page)));
    auto client = newClient();
    client->loadMetadata(kBackup);
    finish();
    EXPECT_FALSE(session->isLinked());
    EXPECT_EQ(recorder.events, std::vector<std::string> { "metadata failed 401" });
    // The session's delegate hears exactly one authorization failure.
    EXPECT_EQ(failures.users.size(), 1u);

    // The screen that was the session's delegate is gone by the time the
    // service refuses: nobody is called.
    struct Screen : NSObject, AuthorizationFailures {};
    auto screen = std::make_shared<Screen>();
    // The session gets a raw pointer to an NSObject-derived screen; once the last shared_ptr goes,
    // delegate() is expected to read null.
    session->setDelegate(screen.get());
    session->linkFromController(nullptr);
    cloud.failNext("/oauth2/token", Fault::withStatus(400, "invalid_grant"));
    ASSERT_TRUE(session->handleOpenURL(
        cloud.approve(opened.back())));
    std::weak_ptr<Screen> released = screen;
    screen.reset();
    client->loadMetadata(kBackup);
    finish();
    EXPECT_TRUE(released.expired());
    EXPECT_FALSE(session->isLinked());
    EXPECT_EQ(session->delegate(), nullptr);

    // Without a login nothing goes out at all.
    cloud.clearRequests();
    recorder.events.clear();
    // The session is unlinked now, so the delete fails with 401 and no request reaches the
    // service.
    client->deletePath(kBackup);
    finish();
    EXPECT_EQ(recorder.events, std::vector<std::string> { "delete failed 401" });
    EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(CloudTest, AnExpiredAccessTokenIsRenewedWithTheRefreshToken)
{
    link();
    cloud.putFile(kBackup, "data");
    auto client = newClient();
    struct {
        const char* name;
        std::function<void()> expire;
        int renewals;
    } cases[] = {
        { "still fresh", [] {}, 0 },
        // The client knows the token's lifetime and renews it first.
        { "expired on the clock", [] { NSRunLoop::mainRunLoop().advance(14400); }, 1 },
        // The service refuses it before its time: renewed and sent again.
        { "refused early", [&] { cloud.expireAccessTokens(); }, 1 },
    };
    // Each case reads the same file. tokensIssued before and after counts the renewals: 0 for a
    // fresh token, 1 when it expired on the clock or was refused.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        int issued = cloud.tokensIssued();
        recorder.events.clear();
        c.expire();
        client->loadMetadata(kBackup);
        finish();
        EXPECT_EQ(recorder.events, std::vector<std::string> { "metadata /Backup/ZUMI.sqlite" });
        EXPECT_EQ(cloud.tokensIssued() - issued, c.renewals);
    }
    auto renewals = cloud.requestsTo("/oauth2/token");
    ASSERT_FALSE(renewals.empty());
    // The last exchange is a refresh_token grant, not a new login.
    EXPECT_EQ(renewals.back().form["grant_type"], "refresh_token");

    // The user revoked the application: the renewal is refused, the account
    // unlinked and the session's delegate told.
    cloud.revokeAll();
    recorder.events.clear();
    // With every grant revoked the renewal fails, the call reports 401, and the delegate gets the
    // account id dbid:local-account.
    client->loadMetadata(kBackup);
    finish();
    EXPECT_EQ(recorder.events, std::vector<std::string> { "metadata failed 401" });
    EXPECT_FALSE(session->isLinked());
    EXPECT_EQ(failures.users, std::vector<std::string> { "dbid:local-account" });
}

TEST(CloudTokenReplyTest, OnlyAWholeGrantIsTaken)
{
    const DBSession::Tokens previous { "old-access", "old-refresh", "dbid:old", 100 };
    struct {
        const char* name;
        const char* body;
        bool renewal;
        std::optional<DBSession::Tokens> expected;
    } cases[] = {
        { "a login's grant", R"({"access_token":"A1","refresh_token":"R1","account_id":"dbid:1","expires_in":14400})",
            false, DBSession::Tokens { "A1", "R1", "dbid:1", 1014400 } },
        // A renewal names neither the refresh token nor the account again.
        { "a renewal", R"({"access_token":"A2","expires_in":60})", true,
            DBSession::Tokens { "A2", "old-refresh", "dbid:old", 1000060 } },
        { "no refresh token at a login", R"({"access_token":"A1","expires_in":60})", false, std::nullopt },
        { "no lifetime", R"({"access_token":"A1","refresh_token":"R1"})", false, std::nullopt },
        { "a lifetime in words", R"({"access_token":"A1","refresh_token":"R1","expires_in":"soon"})", false, std::nullopt },
        { "a lifetime of nothing", R"({"access_token":"A1","refresh_token":"R1","expires_in":0})", false, std::nullopt },
        // What would go into a header must be one printable word.
        { "a token with a line break", "{\"access_token\":\"A1\\r\\nX: y\",\"expires_in\":60}", true, std::nullopt },
        { "a token of another type", R"({"access_token":7,"refresh_token":"R1","expires_in":60})", false, std::nullopt },
        { "a list", R"([{"access_token":"A1","refresh_token":"R1","expires_in":60}])", false, std::nullopt },
        { "not JSON", "access_token=A1&expires_in=60", false, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are the body, the previous tokens for a renewal (or nullopt for a login),
        // and now. expiresAt is now plus expires_in: 1000000 + 14400 = 1014400 for the login, and
        // 1000000 + 60 = 1000060 for the renewal, which keeps the old refresh token and account
        // id.
        auto tokens = DBSession::tokensFromReply(c.body, c.renewal ? std::optional(previous) : std::nullopt, 1000000);
        // Acceptance is compared first; the fields are checked only for replies that were taken.
        ASSERT_EQ(tokens.has_value(), c.expected.has_value());
        if (!tokens)
            continue;
        EXPECT_EQ(tokens->accessToken, c.expected->accessToken);
        EXPECT_EQ(tokens->refreshToken, c.expected->refreshToken);
        EXPECT_EQ(tokens->accountId, c.expected->accountId);
        EXPECT_DOUBLE_EQ(tokens->expiresAt, c.expected->expiresAt);
    }
}

// ---- the file calls ----

TEST_F(CloudTest, MetadataAndDeleteAnswerWithTheFileOrTheServiceError)
{
    link();
    std::string rev = cloud.putFile(kBackup, "stored");
    auto client = newClient();
    client->loadMetadata(kBackup);
    finish();
    EXPECT_EQ(recorder.events, std::vector<std::string> { "metadata /Backup/ZUMI.sqlite" });
    EXPECT_EQ(recorder.metadata.rev, rev);
    // 6 is the byte length of "stored".
    EXPECT_EQ(recorder.metadata.size, 6u);

    FailingCall failing[] = {
        { "no such file", std::nullopt, "/Backup/Other.sqlite", 404 },
        { "another refusal", Fault::withStatus(409, "path/restricted_content/.."), kBackup, 409 },
        { "server error", Fault::withStatus(500), kBackup, 500 },
        { "malformed reply", Fault::malformed(), kBackup, NSURLErrorCannotParseResponse },
        { "cut connection", Fault::cut(10), kBackup, NSURLErrorNetworkConnectionLost },
    };
    for (auto& c : failing) {
        SCOPED_TRACE(c.name);
        // Both endpoints get the fault, so loadMetadata and deletePath each fail once with the
        // same code; the 404 case needs no fault because its path does not exist.
        for (const char* endpoint : { "/2/files/get_metadata", "/2/files/delete_v2" }) {
            if (c.fault)
                cloud.failNext(endpoint, *c.fault);
        }
        recorder.events.clear();
        client->loadMetadata(c.path);
        client->deletePath(c.path);
        finish();
        EXPECT_EQ(recorder.events,
            (std::vector<std::string> { "metadata failed " + std::to_string(c.code), "delete failed " + std::to_string(c.code) }));
        // No failed delete removed the backup.
        EXPECT_TRUE(cloud.exists(kBackup));
    }

    recorder.events.clear();
    client->deletePath(kBackup);
    finish();
    EXPECT_EQ(recorder.events, std::vector<std::string> { "deleted /Backup/ZUMI.sqlite" });
    EXPECT_FALSE(cloud.exists(kBackup));
}

TEST_F(CloudTest, UploadsAddReplaceTheirParentOrAreKeptUnderANewName)
{
    link();
    const std::string source = local("ZUMI.sqlite");
    auto client = newClient();
    // Writes the source, clears the recorder, uploads into /Backup under the given parent
    // revision, and waits for the result.
    auto upload = [&](const std::string& bytes, const std::string& parent) {
        writeFile(source, bytes);
        recorder.events.clear();
        recorder.progress.clear();
        client->uploadFile("ZUMI.sqlite", "/Backup", parent, source);
        finish();
    };

    // 300 KiB is under the default single-request limit, so one upload request goes out; with no
    // parent its mode is add.
    upload(pattern(300 * 1024), "");
    EXPECT_EQ(recorder.events,
        (std::vector<std::string> { "progress /Backup/ZUMI.sqlite", "uploaded /Backup/ZUMI.sqlite from ZUMI.sqlite" }));
    expectWholeProgress(recorder.progress);
    EXPECT_TRUE(cloud.contents(kBackup) == pattern(300 * 1024));
    EXPECT_EQ(cloud.requestsTo("/2/files/upload").back().argument["mode"][".tag"], "add");
    std::string first = recorder.metadata.rev;
    EXPECT_EQ(cloud.revision(kBackup), first);

    // The child of the current revision replaces it in place.
    upload("second", first);
    EXPECT_EQ(recorder.events.back(), "uploaded /Backup/ZUMI.sqlite from ZUMI.sqlite");
    EXPECT_EQ(cloud.contents(kBackup), "second");
    auto argument = cloud.requestsTo("/2/files/upload").back().argument;
    // Naming the current revision sends mode update with that revision, and autorename is on.
    EXPECT_EQ(argument["mode"], (nlohmann::json { { ".tag", "update" }, { "update", first } }));
    EXPECT_EQ(argument["autorename"], true);

    // The file moved on since its revision was read (or a new file meets one
    // already there): the service keeps the upload beside it.
    upload("third", first);
    // The number in the kept name grows with each copy: (1) for the stale parent, then (2) for the
    // upload with no parent.
    EXPECT_EQ(recorder.events.back(), "uploaded /Backup/ZUMI (1).sqlite from ZUMI.sqlite");
    upload("fourth", "");
    EXPECT_EQ(recorder.events.back(), "uploaded /Backup/ZUMI (2).sqlite from ZUMI.sqlite");
    EXPECT_EQ(cloud.contents(kBackup), "second");
    EXPECT_EQ(cloud.contents("/Backup/ZUMI (1).sqlite"), "third");

    struct {
        const char* name;
        std::optional<Fault> fault;
        int code;
    } failing[] = {
        { "server error", Fault::withStatus(500), 500 },
        { "refused path", Fault::withStatus(409, "path/insufficient_space/.."), 409 },
        { "cut connection", Fault::cut(), NSURLErrorNetworkConnectionLost },
        { "malformed reply", Fault::malformed(), NSURLErrorCannotParseResponse },
        { "no source file", std::nullopt, NSURLErrorCannotOpenFile },
    };
    for (auto& c : failing) {
        SCOPED_TRACE(c.name);
        if (c.fault)
            cloud.failNext("/2/files/upload", *c.fault);
        else
            fs::remove(source);
        recorder.events.clear();
        // Each case names the current revision, so only the armed fault or the removed source can
        // make the upload fail, and the stored file keeps "second".
        client->uploadFile("ZUMI.sqlite", "/Backup", *cloud.revision(kBackup), source);
        finish();
        ASSERT_FALSE(recorder.events.empty());
        EXPECT_EQ(recorder.events.back(), "upload failed " + std::to_string(c.code));
        EXPECT_EQ(cloud.contents(kBackup), "second");
    }
}

TEST_F(CloudTest, FilesAboveTheSingleRequestLimitGoUpInAnUploadSession)
{
    link();
    std::string parent = cloud.putFile(kBackup, "old");
    const std::string source = local("ZUMI.sqlite");
    writeFile(source, pattern(3500));
    auto client = newClient(1000);
    client->uploadFile("ZUMI.sqlite", "/Backup", parent, source);
    finish();
    EXPECT_EQ(recorder.events.back(), "uploaded /Backup/ZUMI.sqlite from ZUMI.sqlite");
    expectWholeProgress(recorder.progress);
    EXPECT_TRUE(cloud.contents(kBackup) == pattern(3500));

    std::vector<std::string> calls;
    std::vector<std::uint64_t> sizes;
    for (auto& r : cloud.requests())
        if (r.endpoint.starts_with("/2/files/upload")) {
            calls.push_back(r.endpoint.substr(r.endpoint.rfind('/') + 1));
            sizes.push_back(r.bodyBytes);
        }
    // With a limit of 1000 bytes the 3500-byte file goes in pieces: start carries 1000, the two
    // appends 1000 each, and finish the last 500, at cursor offset 3000, the bytes already sent.
    EXPECT_EQ(calls, (std::vector<std::string> { "start", "append_v2", "append_v2", "finish" }));
    EXPECT_EQ(sizes, (std::vector<std::uint64_t> { 1000, 1000, 1000, 500 }));
    auto finishCall = cloud.requestsTo("/2/files/upload_session/finish").back().argument;
    EXPECT_EQ(finishCall["cursor"]["offset"], 3000);
    // The commit carries the same update mode and parent that a single upload would.
    EXPECT_EQ(finishCall["commit"]["mode"], (nlohmann::json { { ".tag", "update" }, { "update", parent } }));

    // A piece that fails ends the upload; nothing is committed.
    cloud.failNext("/2/files/upload_session/append_v2", Fault::withStatus(500));
    recorder.events.clear();
    // The source still holds the 3500-byte pattern, so this upload again needs a session; failing
    // its first append ends it.
    client->uploadFile("ZUMI.sqlite", "/Backup", *cloud.revision(kBackup), local("ZUMI.sqlite"));
    finish();
    EXPECT_EQ(recorder.events.back(), "upload failed 500");
    // Only the original path exists: no renamed copy was committed.
    EXPECT_EQ(cloud.paths(), std::vector<std::string> { kBackup });
}

TEST_F(CloudTest, DownloadsArriveWholeOrLeaveTheDestinationAsItWas)
{
    link();
    cloud.putFile(kBackup, pattern(600 * 1024));
    const std::string into = local("RestoreTmp.sqlite");
    auto client = newClient();
    client->loadFile(kBackup, into);
    finish();
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "progress " + into, "loaded " + into }));
    expectWholeProgress(recorder.progress);
    EXPECT_TRUE(readFile(into) == pattern(600 * 1024));

    // Each failure must leave the destination's earlier contents in place and no ".part" file in
    // the home.
    FailingCall failing[] = {
        { "no backup", std::nullopt, "/Backup/None.sqlite", 404 },
        { "server error", Fault::withStatus(500), kBackup, 500 },
        { "cut in the middle", Fault::cut(200 * 1024), kBackup, NSURLErrorNetworkConnectionLost },
        { "cut at once", Fault::cut(0), kBackup, NSURLErrorNetworkConnectionLost },
    };
    for (auto& c : failing) {
        SCOPED_TRACE(c.name);
        writeFile(into, "the previous download");
        if (c.fault)
            cloud.failNext("/2/files/download", *c.fault);
        recorder.events.clear();
        client->loadFile(c.path, into);
        finish();
        ASSERT_FALSE(recorder.events.empty());
        EXPECT_EQ(recorder.events.back(), "load failed " + std::to_string(c.code));
        EXPECT_EQ(readFile(into), "the previous download");
        EXPECT_EQ(leftovers(), std::vector<std::string> {});
    }

    // A destination that cannot be written is an error, not a crash.
    recorder.events.clear();
    // The directory does not exist, so the destination cannot be written; this is expected as
    // NSURLErrorCannotWriteToFile.
    client->loadFile(kBackup, home.path() + "/missing/RestoreTmp.sqlite");
    finish();
    EXPECT_EQ(recorder.events, std::vector<std::string> { "load failed " + std::to_string(NSURLErrorCannotWriteToFile) });
}

TEST_F(CloudTest, RequestsReportInTheOrderTheyWereMade)
{
    link();
    std::string rev = cloud.putFile(kBackup, "first");
    writeFile(local("ZUMI.sqlite"), "second");
    auto client = newClient();
    client->loadMetadata(kBackup);
    client->uploadFile("ZUMI.sqlite", "/Backup", rev, local("ZUMI.sqlite"));
    client->loadFile(kBackup, local("copy.sqlite"));
    client->deletePath("/Backup/Nothing");
    EXPECT_TRUE(recorder.events.empty()) << "nothing is reported from inside a call";
    // The four calls are queued without waiting, and the client holds all four requests.
    EXPECT_EQ(DBRestClientTestAccess::requestCount(*client), 4u);
    finish();
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "metadata /Backup/ZUMI.sqlite", "progress /Backup/ZUMI.sqlite",
                                   "uploaded /Backup/ZUMI.sqlite from ZUMI.sqlite", "progress " + local("copy.sqlite"),
                                   "loaded " + local("copy.sqlite"), "delete failed 404" }));
    // The copy holds "second", so the download ran after the upload queued before it.
    EXPECT_EQ(readFile(local("copy.sqlite")), "second");
}

TEST_F(CloudTest, ACancelledOrReleasedClientReportsNothingMoreAndLeavesNoHalfFile)
{
    link();
    cloud.putFile(kBackup, pattern(64 * 1024));
    const std::string into = local("RestoreTmp.sqlite");
    writeFile(into, "before");

    for (bool release : { false, true }) {
        SCOPED_TRACE(release ? "released" : "cancelled");
        // The download is armed with Fault::slow, so the test can act while it is under way.
        cloud.failNext("/2/files/download", Fault::slow(4 * 1024, 20));
        auto client = newClient();
        recorder.events.clear();
        recorder.progress.clear();
        client->loadFile(kBackup, into);
        // The delete is queued behind the download and must never be sent.
        client->deletePath(kBackup);
        // Wait for the transfer to be under way.
        for (int turn = 0; turn < 500 && recorder.progress.empty(); ++turn) {
            NSRunLoop::mainRunLoop().drain();
            HTTPClient::shared().finishPendingTransfers(0.01);
        }
        ASSERT_FALSE(recorder.progress.empty());
        // Both ways must stop the reports: dropping the last shared_ptr, or cancelAllRequests.
        if (release)
            client.reset();
        else
            client->cancelAllRequests();
        auto reported = recorder.events;
        // Settles again, so any late callback would show up in the events.
        LocalCloudService::settle(5);
        EXPECT_EQ(recorder.events, reported) << "nothing after the cancel";
        EXPECT_EQ(reported, std::vector<std::string> { "progress " + into });
        // The destination keeps "before", and no half file remains.
        EXPECT_EQ(readFile(into), "before");
        EXPECT_EQ(leftovers(), std::vector<std::string> {});
        EXPECT_TRUE(cloud.exists(kBackup)) << "the request after the cancelled one never went";
    }
}

} // namespace
