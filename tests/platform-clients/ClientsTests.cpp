/*
 * Checks the platform client shims one at a time: service keys read from the bundle or from JSON,
 * the usage log that analytics writes (including a crash reported from a forked child), the map
 * key holder, audio session categories, the social login session and URL parsing. Several shims
 * keep process-wide state, such as the active social session, the analytics session and the map
 * key, so tests reset it before and after use. A TemporaryHome gives each test its own home, where
 * logs, token caches and credential files land. The social tests follow a fixed order: open,
 * answer through a URL, then later opens read the cache.
 */
#include "support/TemporaryHome.h"
#include "support/TestEnvironment.h"

#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Analytics/ServiceKeys.h"
#include "Platform/Analytics/UsageAnalytics.h"
#include "Platform/Cloud/DBSession.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSURLComponents.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/MapKit/GMSServices.h"
#include "Platform/Social/FBSession.h"
#include "support/ClientsTestAccess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Parses the log as one JSON object per line; a line that is not JSON makes parse throw, which
// fails the test.
std::vector<nlohmann::json> readLog(const std::string& path)
{
    std::vector<nlohmann::json> events;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        events.push_back(nlohmann::json::parse(line));
    return events;
}

bool isPrivate(const std::string& path)
{
    auto perms = std::filesystem::status(path).permissions();
    using P = std::filesystem::perms;
    // True when neither group nor others hold any permission bit; the owner's bits are not
    // checked.
    return (perms & (P::group_all | P::others_all)) == P::none;
}

TEST(ServiceKeysTest, TheBundleCarriesEveryKeyTheLaunchNeeds)
{
    NSError error;
    auto keys = ServiceKeys::mainBundleKeys(&error);
    ASSERT_TRUE(keys) << error.description;
    // Each pair is a service and the key name the launch reads from it; a missing one is reported
    // as service.name.
    for (auto [service, name] : { std::pair { "analytics", "apiKey" }, { "maps", "apiKey" }, { "social", "appID" },
             { "cloud", "appKey" }, { "cloud", "appSecret" } })
        EXPECT_TRUE(keys->value(service, name)) << service << "." << name;
    // The cloud client takes only letters and digits in its key and secret.
    for (const char* name : { "appKey", "appSecret" }) {
        // An absent key gives an empty string, so the loop checks nothing; presence was already
        // checked above.
        std::string value = keys->value("cloud", name).value_or("");
        for (char c : value)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
    }
}

// The logins of the cloud and social clients come back as URLs of their
// schemes, which only reach the application when the bundle registers them.
TEST(ServiceKeysTest, TheBundleRegistersTheLoginSchemesOfItsKeys)
{
    auto keys = ServiceKeys::mainBundleKeys();
    ASSERT_TRUE(keys);
    // Only the bundle's app key matters here; the session is built so that its URL scheme can be
    // read.
    DBSession cloud(keys->value("cloud", "appKey").value_or(""), "secret", "sandbox");
    const auto& schemes = NSBundle::mainBundle().urlSchemes();
    ASSERT_FALSE(schemes.empty());
    EXPECT_EQ(schemes.front(), DBSessionTestAccess::urlScheme(cloud)) << "the cloud client's scheme comes first";
    EXPECT_NE(schemes.front(), "db-APP_KEY");
    // The social scheme is "fb" followed by the bundle's app id, and it may sit anywhere in the
    // list.
    EXPECT_NE(std::find(schemes.begin(), schemes.end(), "fb" + keys->value("social", "appID").value_or("")),
        schemes.end());
}

TEST(ServiceKeysTest, MalformedFilesAreRefusedWithAnError)
{
    // Refused: an empty file, a top-level array, broken JSON, and a service whose value is a
    // string instead of an object. Each refusal must also fill in the error text.
    for (const char* json : { "", "[]", "{bad", "{\"maps\": \"key\"}" }) {
        NSError error;
        EXPECT_FALSE(ServiceKeysTestAccess::keysFromJSON(json, &error)) << json;
        EXPECT_FALSE(error.description.empty()) << json;
    }
    // Within a valid service, an empty string and a non-string value both read as absent, while a
    // proper string is kept.
    auto keys = ServiceKeysTestAccess::keysFromJSON(R"({"maps": {"apiKey": "", "other": 3, "good": "k"}})");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->value("maps", "apiKey"), std::nullopt) << "empty is no key";
    EXPECT_EQ(keys->value("maps", "other"), std::nullopt);
    EXPECT_EQ(keys->value("maps", "good"), "k");

    TemporaryHome home;
    std::string big = home.path() + "/big.json";
    // One byte past kMaxFileBytes; the expected code is the corrupt-file one rather than a parse
    // error.
    std::ofstream(big) << std::string(ServiceKeys::kMaxFileBytes + 1, ' ');
    NSError error;
    EXPECT_FALSE(ServiceKeysTestAccess::keysFromFile(big, &error));
    EXPECT_EQ(error.code, NSFileReadCorruptFileError);
}

TEST(UsageAnalyticsTest, SessionAndErrorsGoToTheLocalLog)
{
    TemporaryHome home;
    // Clears any key a previous test left, so sessionAPIKey starts empty.
    UsageAnalytics::resetSession();
    EXPECT_EQ(UsageAnalyticsTestAccess::sessionAPIKey(), std::nullopt);
    UsageAnalytics::startSession("KEY1");
    EXPECT_EQ(UsageAnalyticsTestAccess::sessionAPIKey(), "KEY1");
    UsageAnalytics::logError("Uncaught", "Crash!", std::string("std::runtime_error: boom"));
    // The byte 0xFF cannot appear in UTF-8; the log is expected to hold the replacement character
    // U+FFFD in its place.
    UsageAnalytics::logError("odd", "not \xFF utf-8");

    ASSERT_EQ(UsageAnalytics::logPath(), home.path() + "/Library/Analytics/events.log");
    auto events = readLog(UsageAnalytics::logPath());
    // startSession writes one sessionStart event and each logError writes one error event, three
    // in all.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["event"], "sessionStart");
    EXPECT_FALSE(events[0].contains("apiKey")) << "the key stays out of the log";
    EXPECT_EQ(events[1]["event"], "error");
    EXPECT_EQ(events[1]["id"], "Uncaught");
    EXPECT_EQ(events[1]["message"], "Crash!");
    EXPECT_EQ(events[1]["exception"], "std::runtime_error: boom");
    // The expected time is the test clock's start shifted by kNSTimeIntervalSince1970.
    EXPECT_DOUBLE_EQ(events[1]["time"].get<double>(), kTestStartTime + kNSTimeIntervalSince1970);
    EXPECT_EQ(events[2]["message"], "not \xEF\xBF\xBD utf-8");
    // Leaves no API key behind for later tests.
    UsageAnalytics::resetSession();
}

[[noreturn]] void throwPastNoexcept() noexcept
{
    // The exception cannot leave a noexcept function: the process
    // terminates with it as the current exception.
    auto fail = [] { throw std::runtime_error("boom"); };
    // fail() throws; the std::abort below is reached only if it returns, which keeps the noreturn
    // promise.
    fail();
    std::abort();
}

TEST(UsageAnalyticsDeathTest, UncaughtExceptionIsReportedBeforeTheProcessEnds)
{
    // Forked, so the child writes into this test's home.
    GTEST_FLAG_SET(death_test_style, "fast");
    TemporaryHome home;
    // The child installs the handler and then throws; the death assertion looks for "boom" in the
    // child's stderr.
    EXPECT_DEATH(
        {
            setUncaughtExceptionHandler([](const std::string& description) {
                UsageAnalytics::logError("Uncaught", "Crash!", description);
            });
            throwPastNoexcept();
        },
        "boom");
    // The parent reads the log the dead child wrote; exactly one error event means the handler ran
    // once before the process ended.
    auto events = readLog(UsageAnalytics::logPath());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["id"], "Uncaught");
    EXPECT_EQ(events[0]["message"], "Crash!");
    EXPECT_EQ(events[0]["exception"], "std::runtime_error: boom");
}

TEST(GMSServicesTest, KeepsTheKeyItIsGiven)
{
    // The key is process-wide, so it is cleared at both ends of the test.
    GMSServices::reset();
    EXPECT_FALSE(GMSServices::provideAPIKey(""));
    EXPECT_EQ(GMSServicesTestAccess::APIKey(), std::nullopt);
    EXPECT_TRUE(GMSServices::provideAPIKey("MAPKEY"));
    EXPECT_EQ(GMSServicesTestAccess::APIKey(), "MAPKEY");
    // An empty key is refused and does not replace the key already held.
    EXPECT_FALSE(GMSServices::provideAPIKey(""));
    EXPECT_EQ(GMSServicesTestAccess::APIKey(), "MAPKEY");
    GMSServices::reset();
}

TEST(AVAudioSessionTest, CategoriesAndTheErrorForAnUnknownOne)
{
    auto session = AVAudioSession::sharedInstance();
    // sharedInstance returns the same object on each call.
    EXPECT_EQ(session, AVAudioSession::sharedInstance());
    for (const char* category : { AVAudioSessionCategoryRecord, AVAudioSessionCategoryPlayback, AVAudioSessionCategoryAmbient }) {
        NSError error;
        EXPECT_TRUE(session->setCategory(category, &error));
        EXPECT_EQ(session->category(), category);
        // A successful set leaves the error at code 0.
        EXPECT_EQ(error.code, 0);
    }
    NSError error;
    EXPECT_FALSE(session->setCategory("AVAudioSessionCategoryLoud", &error));
    EXPECT_EQ(error.domain, NSOSStatusErrorDomain);
    EXPECT_EQ(error.code, AVAudioSessionErrorCodeBadParam);
    // The refused category leaves the last one the loop set, Ambient.
    EXPECT_EQ(session->category(), AVAudioSessionCategoryAmbient) << "unchanged";
    // A null error pointer is accepted; this also leaves the shared session in SoloAmbient for
    // later tests.
    EXPECT_TRUE(session->setCategory(AVAudioSessionCategorySoloAmbient, nullptr));
}

class FBSessionTest : public testing::Test {
public:
    void SetUp() override
    {
        // App id 1234 gives the URL scheme fb1234 that the login answers below use.
        FBSession::setDefaultAppID("1234");
        FBSession::setActiveSession(nullptr);
    }
    void TearDown() override { FBSession::setActiveSession(nullptr); }

    FBSession::StateHandler recorder()
    {
        // Logs each state change, with -1 in errorCodes whenever the handler got no error.
        return [this](const std::shared_ptr<FBSession>&, FBSessionState state, const std::optional<NSError>& error) {
            states.push_back(state);
            errorCodes.push_back(error ? error->code : -1);
        };
    }

    TemporaryHome home;
    std::vector<FBSessionState> states;
    std::vector<long> errorCodes;
};

TEST_F(FBSessionTest, LoginThroughTheURLThenSilentOpenFromTheCache)
{
    // With no cached token and no login UI, the open fails and the session stays Created without
    // calling the handler.
    EXPECT_FALSE(FBSession::openActiveSessionWithAllowLoginUI(false, recorder()));
    EXPECT_EQ(FBSession::activeSession()->state(), FBSessionState::Created);
    EXPECT_TRUE(states.empty()) << "a silent open without a token changes nothing";
    EXPECT_FALSE(FBSession::activeSession()->handleOpenURL("fb1234://authorize#access_token=AAA&expires_in=3600"))
        << "no login is waiting";

    // With login UI allowed, the open returns false and the session waits in CreatedOpening for
    // the answer URL.
    EXPECT_FALSE(FBSession::openActiveSessionWithAllowLoginUI(true, recorder()));
    auto session = FBSession::activeSession();
    EXPECT_EQ(session->state(), FBSessionState::CreatedOpening);
    // URLs of another scheme or another app id are not taken, and the login keeps waiting.
    EXPECT_FALSE(session->handleOpenURL("db-other://1/connect"));
    EXPECT_FALSE(session->handleOpenURL("fb999://authorize#access_token=AAA&expires_in=3600"));
    // A token containing dashes, underscores and dots is kept exactly as given.
    EXPECT_TRUE(session->handleOpenURL("fb1234://authorize#access_token=AAA-1_b.c&expires_in=3600"));
    EXPECT_TRUE(session->isOpen());
    EXPECT_EQ(session->accessToken(), "AAA-1_b.c");
    EXPECT_EQ(states, std::vector<FBSessionState> { FBSessionState::Open });
    EXPECT_TRUE(isPrivate(FBSessionTestAccess::tokenCachePath()));
    EXPECT_EQ(FBSessionTestAccess::tokenCachePath(), home.path() + "/Library/Social/token.json");

    // The next launch opens silently from the cache.
    states.clear();
    // The cached token opens a new session object silently, and the handler sees Open.
    EXPECT_TRUE(FBSession::openActiveSessionWithAllowLoginUI(false, recorder()));
    EXPECT_NE(FBSession::activeSession(), session);
    EXPECT_EQ(FBSession::activeSession()->accessToken(), "AAA-1_b.c");
    EXPECT_EQ(states, std::vector<FBSessionState> { FBSessionState::Open });

    // Closing and clearing forgets the token for later launches.
    FBSession::activeSession()->closeAndClearTokenInformation();
    EXPECT_EQ(states.back(), FBSessionState::Closed);
    EXPECT_FALSE(std::filesystem::exists(FBSessionTestAccess::tokenCachePath()));
    // After closeAndClearTokenInformation the cache file is gone, so a silent open fails again.
    EXPECT_FALSE(FBSession::openActiveSessionWithAllowLoginUI(false, recorder()));

    // A token past its date is not used.
    NSRunLoop::mainRunLoop().advance(3601);
    EXPECT_TRUE(FBSession::openActiveSessionWithAllowLoginUI(true, recorder()) == false);
    FBSession::activeSession()->handleOpenURL("fb1234://authorize#access_token=BBB&expires_in=60");
    // 61 seconds after the login, its 60-second token has expired, so the silent open finds no
    // usable token.
    NSRunLoop::mainRunLoop().advance(61);
    EXPECT_FALSE(FBSession::openActiveSessionWithAllowLoginUI(false, recorder()));
}

TEST_F(FBSessionTest, FailedOrAbandonedLoginsCloseAsLoginFailed)
{
    struct {
        const char* url;
    } failures[] = {
        { "fb1234://authorize#error=access_denied" },
        { "fb1234://authorize#access_token=has%20space&expires_in=60" },
        { "fb1234://authorize#access_token=AAA&expires_in=soon" },
    };
    for (auto& f : failures) {
        states.clear();
        errorCodes.clear();
        FBSession::openActiveSessionWithAllowLoginUI(true, recorder());
        // Each answer belongs to the waiting login, so the URL is taken. Yet the session closes as
        // ClosedLoginFailed with FBErrorLoginFailedOrCancelled, for an error reply, a token with
        // an escaped space and a non-numeric lifetime alike.
        EXPECT_TRUE(FBSession::activeSession()->handleOpenURL(f.url)) << f.url;
        EXPECT_EQ(states, std::vector<FBSessionState> { FBSessionState::ClosedLoginFailed }) << f.url;
        EXPECT_EQ(errorCodes, std::vector<long> { FBErrorLoginFailedOrCancelled }) << f.url;
    }
    // None of the failed logins writes a token cache.
    EXPECT_FALSE(std::filesystem::exists(FBSessionTestAccess::tokenCachePath()));

    // Coming back to the application without an answer gives the login up.
    states.clear();
    FBSession::openActiveSessionWithAllowLoginUI(true, recorder());
    // Becoming active while a login waits closes it; a second call finds nothing waiting and
    // changes no state.
    FBSession::activeSession()->handleDidBecomeActive();
    EXPECT_EQ(states, std::vector<FBSessionState> { FBSessionState::ClosedLoginFailed });
    FBSession::activeSession()->handleDidBecomeActive();
    EXPECT_EQ(states.size(), 1u) << "only a waiting login is given up";

    // A damaged cache is no token.
    writePrivateFile(FBSessionTestAccess::tokenCachePath(), "{\"accessToken\": 5}");
    EXPECT_FALSE(FBSession::openActiveSessionWithAllowLoginUI(false, recorder()));
}

TEST(URLComponentsTest, PartsAndDecodedQueryItems)
{
    // The fragment stays percent-encoded; only the query items are decoded.
    auto parts = NSURLComponents::componentsWithString("db-key://1/connect?a=1&b=x%20y&c&d=%zz#frag=1");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme(), "db-key");
    EXPECT_EQ(parts->host(), "1");
    EXPECT_EQ(parts->path(), "/connect");
    EXPECT_EQ(parts->percentEncodedFragment(), "frag=1");
    // Item c has no '=' and so no value; the escape %zz in item d is invalid, and that item is
    // dropped.
    std::vector<NSURLComponents::QueryItem> expected { { "a", "1" }, { "b", "x y" }, { "c", std::nullopt } };
    EXPECT_EQ(parts->queryItems(), expected) << "a broken escape drops its item";
    // Refused: an empty string, no scheme, a scheme starting with a digit, a space in the scheme,
    // and a line break.
    for (const char* bad : { "", "no-scheme", "1abc://x", "sp ace://x", "a://b\nc" })
        EXPECT_FALSE(NSURLComponents::componentsWithString(bad)) << bad;
    // A trailing % without two hex digits fails the whole decode.
    EXPECT_EQ(NSURLComponents::stringByRemovingPercentEncoding("100%"), std::nullopt);
}

} // namespace
