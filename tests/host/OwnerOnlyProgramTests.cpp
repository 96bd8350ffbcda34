#include "HostTestSupport.h"
#include "VirtualDisplay.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Every path under `root` (itself included) whose mode lets anyone but the
// owner in, with that mode; `except` is left out.
std::vector<std::string> openToOthers(const fs::path& root, const std::vector<fs::path>& except = {})
{
    std::vector<std::string> found;
    auto check = [&](const fs::path& path) {
        if (std::find(except.begin(), except.end(), path) != except.end())
            return;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) && (info.st_mode & 077) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
            found.push_back(path.string() + " " + mode);
        }
    };
    check(root);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        check(it->path());
    return found;
}

bool waitFor(std::chrono::seconds limit, const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

} // namespace

// The real program, started on a home an earlier version left open to every
// local user, with leftover copies of the store, and without a runtime
// folder: what it finds is closed, what it writes is owner-only, the copies
// go, and what is not the application's stays as it was.
TEST(OwnerOnlyProgramWindowTest, AHomeLeftOpenIsClosedAndEverythingWrittenIsOwnerOnly)
{
    RealDisplaySession x11;
    if (!x11.skipReason().empty())
        GTEST_SKIP() << x11.skipReason();
    ASSERT_TRUE(x11.ready()) << x11.failure();

    TemporaryHome root;
    const fs::path home = fs::path(root.path()) / "home", cache = fs::path(root.path()) / "cache";
    const fs::path appCache = cache / "zumi";
    ScopedEnvironment cacheVariable("XDG_CACHE_HOME", cache.c_str());
    ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", nullptr);

    // As an earlier version left it, under the usual umask.
    const mode_t umaskBefore = ::umask(022);
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "tmp");
    fs::create_directories(home / "Library" / "Analytics");
    fs::create_directories(appCache / "tiles" / "osm" / "3" / "1");
    fs::copy_file(fs::path(ZUMI_TEST_FIXTURES) / "stores" / "busy-day.sqlite", home / "Documents" / "ZUMI.sqlite");
    fs::copy_file(fs::path(ZUMI_TEST_FIXTURES) / "settings" / "configureInfo-older.plist",
        home / "Documents" / "configureInfo.plist");
    std::ofstream(home / "tmp" / "RestoreTmp.sqlite") << "a copy of the whole store";
    std::ofstream(home / "tmp" / "BackupSnapshot.sqlite") << "a copy of the whole store";
    std::ofstream(home / "Library" / "Analytics" / "events.log") << "{}\n";
    std::ofstream(appCache / "tiles" / "osm" / "3" / "1" / "2.tile") << "tile";
    // The person's own file beside the application's: not the application's to change.
    std::ofstream(home / "notes.txt") << "mine";
    ::umask(umaskBefore);
    for (const auto& path : { home, home / "Documents", home / "tmp", home / "Library", appCache })
        fs::permissions(path, fs::perms(0755));
    for (const auto& path : { home / "Documents" / "ZUMI.sqlite", home / "Documents" / "configureInfo.plist",
             home / "notes.txt", home / "tmp" / "RestoreTmp.sqlite" })
        fs::permissions(path, fs::perms(0644));

    const std::string errors = root.path() + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string homeArgument = home.string();
    const char* argv[] = { ZUMI_PROGRAM, "--home", homeArgument.c_str(), nullptr };
    pid_t program = 0;
    ASSERT_EQ(posix_spawn(&program, ZUMI_PROGRAM, &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    auto readErrors = [&] {
        std::ifstream in(errors);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // Running once the copies are gone and a second start hands over to it.
    bool launched = waitFor(60s, [&] {
        return !fs::exists(home / "tmp" / "RestoreTmp.sqlite") && fs::exists(home / "Documents" / "ZUMI.sqlite-wal");
    });
    EXPECT_TRUE(launched) << readErrors();
    if (launched) {
        auto [status, output] = runInChild([&] { ::execv(ZUMI_PROGRAM, const_cast<char* const*>(argv)); });
        EXPECT_EQ(status, 0) << output;
    }
    ::kill(program, SIGTERM);
    int status = -1;
    if (!waitFor(30s, [&] { return ::waitpid(program, &status, WNOHANG) == program; })) {
        ::kill(program, SIGKILL);
        ::waitpid(program, &status, 0);
        ADD_FAILURE() << "the program did not close on SIGTERM";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readErrors();

    EXPECT_FALSE(fs::exists(home / "tmp" / "RestoreTmp.sqlite"));
    EXPECT_FALSE(fs::exists(home / "tmp" / "BackupSnapshot.sqlite"));
    EXPECT_TRUE(fs::exists(appCache / "run")) << "the sockets' folder, in the cache without a runtime folder";
    EXPECT_EQ(openToOthers(home, { home / "notes.txt" }), std::vector<std::string> {});
    EXPECT_EQ(openToOthers(appCache), std::vector<std::string> {});
    EXPECT_EQ(fs::status(home / "notes.txt").permissions() & fs::perms::all, fs::perms(0644));
}
