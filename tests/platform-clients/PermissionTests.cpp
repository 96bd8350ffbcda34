/*
 * Checks the record-permission flow of the shared AVAudioSession and the location state of
 * CLLocationManager. Both are process-wide, so the fixture's TearDown puts the permission back to
 * undetermined, scripts a yes answer, and resets location authorisation, leaving the next test the
 * same starting point.
 */
#include "support/TestEnvironment.h"

#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/CoreLocation/CLLocationManager.h"
#include "Platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace {

class PermissionTest : public testing::Test {
public:
    // Undoes whatever a test set, since the session and the location manager outlive the test.
    void TearDown() override
    {
        auto session = AVAudioSession::sharedInstance();
        session->setRecordPermission(AVAudioSessionRecordPermissionUndetermined);
        // The scripted answer a simulated prompt gives when permission is still undetermined.
        session->setRecordPermissionAnswer(true);
        CLLocationManager::resetAuthorization();
    }
};

TEST_F(PermissionTest, RecordPermissionAsksOnceAndTheAnswerStands)
{
    struct Case {
        AVAudioSessionRecordPermission before;
        bool userAnswer;
        bool granted;
        AVAudioSessionRecordPermission after;
    };
    // Only the undetermined rows use the scripted answer; a decided permission answers as it
    // stands.
    const Case cases[] = {
        { AVAudioSessionRecordPermissionUndetermined, true, true, AVAudioSessionRecordPermissionGranted },
        { AVAudioSessionRecordPermissionUndetermined, false, false, AVAudioSessionRecordPermissionDenied },
        // Once answered, the user is not asked again.
        { AVAudioSessionRecordPermissionDenied, true, false, AVAudioSessionRecordPermissionDenied },
        { AVAudioSessionRecordPermissionGranted, false, true, AVAudioSessionRecordPermissionGranted },
    };
    auto session = AVAudioSession::sharedInstance();
    for (const auto& c : cases) {
        session->setRecordPermission(c.before);
        session->setRecordPermissionAnswer(c.userAnswer);
        std::vector<bool> answers;
        session->requestRecordPermission([&](bool granted) { answers.push_back(granted); });
        // The handler has run exactly once by the time requestRecordPermission returns.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], c.granted);
        EXPECT_EQ(session->recordPermission(), c.after);
    }
}

TEST_F(PermissionTest, RecordPermissionAnswersOffTheMainThreadAndTheMainQueueCarriesItBack)
{
    auto session = AVAudioSession::sharedInstance();
    EXPECT_EQ(session->recordPermission(), AVAudioSessionRecordPermissionUndetermined);
    std::optional<std::thread::id> answeredOn;
    std::optional<bool> onMain;
    // The handler runs on another thread; its only way back to the main thread is the main queue.
    session->requestRecordPermission([&](bool granted) {
        answeredOn = std::this_thread::get_id();
        dispatch_async(dispatch_get_main_queue(), [&, granted] { onMain = granted; });
    });
    ASSERT_TRUE(answeredOn);
    // The request has waited for the handler, yet the handler ran on a thread other than the
    // caller's.
    EXPECT_NE(*answeredOn, std::this_thread::get_id());
    EXPECT_FALSE(onMain) << "not before the main queue runs";
    // advance(0) runs the main queue's pending blocks without waiting, which is when onMain gets
    // set.
    NSRunLoop::mainRunLoop().advance(0);
    EXPECT_EQ(onMain, true) << "the desktop's default answer";
}

// Location services start enabled and authorised; the setters change both, and resetAuthorization
// restores them.
TEST_F(PermissionTest, LocationStateIsSettableAndStartsOnAndAuthorised)
{
    EXPECT_TRUE(CLLocationManager::locationServicesEnabled());
    EXPECT_EQ(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusAuthorized);
    CLLocationManager::setLocationServicesEnabled(false);
    CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusDenied);
    EXPECT_FALSE(CLLocationManager::locationServicesEnabled());
    EXPECT_EQ(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusDenied);
    CLLocationManager::resetAuthorization();
    EXPECT_TRUE(CLLocationManager::locationServicesEnabled());
    EXPECT_EQ(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusAuthorized);
}

} // namespace
