#include "support/TestEnvironment.h"

#include "Platform/Foundation/BackgroundTasks.h"
#include "Platform/Foundation/HTTPClient.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

void resetTestRunLoop()
{
    auto& loop = NSRunLoop::mainRunLoop();
    loop.reset();
    loop.useManualClock(kTestStartTime);
}

namespace {

// Before each test: a fresh run loop on the manual clock, then fresh
// singletons. After it (the fixture already gone): the singletons first,
// which may still cancel timers, then the run loop.
class ProcessStateReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        resetTestRunLoop();
        resetProcessSingletons();
    }
    void OnTestEnd(const testing::TestInfo& test) override
    {
        // Nothing a test started off the main thread reaches into the next.
        if (!BackgroundTasks::drain(30))
            ADD_FAILURE() << test.name() << " left background tasks running";
        resetProcessSingletons();
        NSRunLoop::mainRunLoop().reset();
    }
};

std::string& soundOutputFile()
{
    static std::string path;
    return path;
}

void removeSoundOutputFile() { std::remove(soundOutputFile().c_str()); }

// No test needs a sound card: SDL's disk driver writes what is played to a
// file of this process's own and records from a silent source, unless a
// test points it elsewhere.
void useDiskAudio()
{
    const char* tmp = std::getenv("TMPDIR");
    soundOutputFile() = std::string(tmp && *tmp ? tmp : "/tmp") + "/zumi-test-sound-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", soundOutputFile().c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", "/dev/zero", 1);
    std::atexit(&removeSoundOutputFile);
}

std::string& imageCacheFolder()
{
    static std::string path;
    return path;
}

pid_t gImageCacheOwner = 0;

void removeImageCacheFolder()
{
    // A forked child leaves the folder to the process that made it.
    if (getpid() != gImageCacheOwner)
        return;
    std::error_code ec;
    std::filesystem::remove_all(imageCacheFolder(), ec);
}

// The drawings of the bundle's images are kept in a cache folder of this
// process's own, never in the user's.
void usePrivateCache()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zumi-test-cache-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return;
    imageCacheFolder() = pattern;
    gImageCacheOwner = getpid();
    setenv("XDG_CACHE_HOME", pattern.c_str(), 1);
    std::atexit(&removeImageCacheFolder);
}

} // namespace

void resetProcessSingletons() { ProcessReset::resetAll(); }

int main(int argc, char** argv)
{
    // Pinned locale and time zone, whatever the machine says.
    setenv("TZ", "Asia/Seoul", 1);
    tzset();
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    useDiskAudio();
    usePrivateCache();
    // No test reaches the desktop's session bus (its keyring, its
    // notifications); the tests that need a bus start one of their own.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zumi-tests-have-no-session-bus", 1);
    NSRunLoop::mainRunLoop(); // this thread is the main thread
    // Tests talk to servers of their own on this machine, never further.
    HTTPClient::shared().setLoopbackOnly(true);

    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
    return RUN_ALL_TESTS();
}
