/*
 * Exercises the platform's file and process helpers against real files under a throwaway home
 * folder: MD5 digests, home and search-path resolution, path joining, the shared file manager's
 * write, read, copy, move and remove calls, unique-string generation across threads and a fork,
 * owner-only permissions for secrets, folders and newly created files, and escaping of text for a
 * terminal. Tests that touch the disk create a TemporaryHome first and build every path from
 * home.path(). Tests that change process-wide state (environment, home override, umask) put it
 * back before they end. Failures are checked as returned values and NSError codes, not exceptions.
 */
#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSProcessInfo.h"
#include "Platform/Foundation/OwnerOnly.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/Foundation/TerminalText.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(MD5, KnownDigests)
{
    struct Case {
        std::string input, hex;
    };
    // Each input is hashed both as a std::string and as NSData, and both overloads must give the
    // same lowercase hex digest.
    for (const Case& c : std::vector<Case> {
             {"", "d41d8cd98f00b204e9800998ecf8427e"},
             {"abc", "900150983cd24fb0d6963f7d28e17f72"},
             {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
         }) {
        EXPECT_EQ(md5HexString(c.input), c.hex) << c.input;
        EXPECT_EQ(md5HexString(NSDataFromString(c.input)), c.hex) << c.input;
    }
    // The zero and 0xFF bytes check that the raw digest, printed two hex digits per byte, matches
    // the hex-string helper, so the two entry points cannot drift apart.
    NSData bytes{0x00, 0xFF, 0x10};
    auto digest = md5Digest(bytes);
    std::string hex;
    for (auto b : digest) {
        char part[3];
        // The %02x format keeps the leading zero for bytes below 16, so each byte adds exactly two
        // characters.
        std::snprintf(part, sizeof part, "%02x", b);
        hex += part;
    }
    EXPECT_EQ(hex, md5HexString(bytes));
}

TEST(Paths, HomeFollowsXdgDataHomeAndOverride)
{
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied at once, because setenv may overwrite or free the storage the getenv pointer refers
    // to.
    std::string savedValue = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/some/data", 1);
    // An absolute XDG_DATA_HOME is used as the base, with the application folder appended.
    EXPECT_EQ(NSHomeDirectory(), "/some/data/zumi");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    // A relative value is not used; the home falls back to $HOME/.local/share plus the application
    // folder.
    EXPECT_EQ(NSHomeDirectory(), std::string(std::getenv("HOME")) + "/.local/share/zumi");
    NSSetHomeDirectory("/elsewhere/home/");
    // An explicit override wins over the environment, and its trailing slash is dropped.
    EXPECT_EQ(NSHomeDirectory(), "/elsewhere/home");
    // The override is reset with an empty path and the variable restored, so later tests in this
    // process do not inherit this test's values.
    NSSetHomeDirectory("");
    if (saved)
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(Paths, DocumentsAndTemporaryAreCreatedUnderHome)
{
    // The paths below are compared with home.path(), so the search functions must resolve against
    // this temporary home.
    TemporaryHome home;
    // Asking for the documents folder also creates it, as the is_directory check shows, and the
    // user domain yields exactly one path.
    auto documents = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0], home.path() + "/Documents");
    EXPECT_TRUE(fs::is_directory(documents[0]));
    // The temporary folder comes back with a trailing slash, while the folder on disk is checked
    // without one.
    EXPECT_EQ(NSTemporaryDirectory(), home.path() + "/tmp/");
    EXPECT_TRUE(fs::is_directory(home.path() + "/tmp"));
}

TEST(Paths, AppendingAndLastComponent)
{
    // Slashes at the join collapse to one; a root base gives /b rather than //b, and an empty base
    // gives the bare component.
    EXPECT_EQ(stringByAppendingPathComponent("/a/", "/b"), "/a/b");
    EXPECT_EQ(stringByAppendingPathComponent("/a", "b/c"), "/a/b/c");
    EXPECT_EQ(stringByAppendingPathComponent("/", "b"), "/b");
    EXPECT_EQ(stringByAppendingPathComponent("", "b"), "b");
    EXPECT_EQ(lastPathComponent("/a/b.plist"), "b.plist");
    // A trailing slash is ignored when taking the last component, and the root alone stays /.
    EXPECT_EQ(lastPathComponent("/a/b/"), "b");
    EXPECT_EQ(lastPathComponent("/"), "/");
}

// Each test gets its own TemporaryHome; files refers to the shared default manager, and at()
// builds a path directly inside the home.
class FileManagerTest : public testing::Test {
protected:
    TemporaryHome home;
    NSFileManager& files = NSFileManager::defaultManager();
    std::string at(const std::string& name) { return home.path() + "/" + name; }
};

TEST_F(FileManagerTest, WriteReadAndReplaceAtomically)
{
    NSData first = NSDataFromString("first");
    ASSERT_TRUE(files.createFileAtPath(at("f.bin"), first));
    EXPECT_EQ(files.contentsAtPath(at("f.bin")), first);
    // The zero byte in the middle shows contents are handled as raw bytes, not as a C string.
    NSData second = {1, 2, 3, 0, 4};
    // Overwriting an existing file with the flag true replaces all of its bytes, as the read-back
    // shows.
    ASSERT_TRUE(files.writeData(second, at("f.bin"), true));
    EXPECT_EQ(files.contentsAtPath(at("f.bin")), second);
    ASSERT_TRUE(files.writeData(first, at("g.bin"), false));
    EXPECT_EQ(files.contentsAtPath(at("g.bin")), first);
    // No temporary file is left behind.
    int entries = 0;
    // Only regular files are counted: f.bin and g.bin make two, so any leftover file from a write
    // would make it three.
    for (auto& e : fs::directory_iterator(home.path()))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 2);
}

TEST_F(FileManagerTest, FailuresAreReportedNotThrown)
{
    NSError error;
    // The parent folders do not exist, so the write fails and fills error with the Cocoa domain
    // and the no-such-file code.
    EXPECT_FALSE(files.writeData({1}, at("missing/dir/f"), true, &error));
    EXPECT_EQ(error.domain, NSCocoaErrorDomain);
    EXPECT_EQ(error.code, NSFileNoSuchFileError);
    EXPECT_FALSE(files.contentsAtPath(at("nothing")).has_value());
    // Reading a directory yields no value rather than a listing or an empty buffer.
    EXPECT_FALSE(files.contentsAtPath(home.path()).has_value()); // a folder is not a file
    // Cleared so the next code check cannot pass on the previous failure's value.
    error = {};
    EXPECT_FALSE(files.removeItemAtPath(at("nothing"), &error));
    EXPECT_EQ(error.code, NSFileNoSuchFileError);
    EXPECT_FALSE(files.copyItemAtPath(at("nothing"), at("copy")));
    EXPECT_FALSE(files.moveItemAtPath(at("nothing"), at("moved")));
    // With false the call fails, since x does not exist yet in this fresh home.
    EXPECT_FALSE(files.createDirectoryAtPath(at("x/y"), false));
}

TEST_F(FileManagerTest, DirectoriesCopyMoveRemove)
{
    bool isDirectory = false;
    ASSERT_TRUE(files.createDirectoryAtPath(at("x/y"), true));
    // With true the call succeeds again on an existing folder, while false on the same path fails.
    EXPECT_TRUE(files.createDirectoryAtPath(at("x/y"), true)); // already there is fine
    EXPECT_FALSE(files.createDirectoryAtPath(at("x/y"), false));
    EXPECT_TRUE(files.fileExistsAtPath(at("x/y"), &isDirectory));
    EXPECT_TRUE(isDirectory);

    ASSERT_TRUE(files.createFileAtPath(at("x/y/a"), NSDataFromString("a")));
    EXPECT_TRUE(files.fileExistsAtPath(at("x/y/a"), &isDirectory));
    EXPECT_FALSE(isDirectory);

    ASSERT_TRUE(files.copyItemAtPath(at("x/y/a"), at("b")));
    NSError error;
    // A copy onto an existing file fails with the file-exists code, and a move onto it fails too,
    // leaving b's contents as they were.
    EXPECT_FALSE(files.copyItemAtPath(at("x/y/a"), at("b"), &error));
    EXPECT_EQ(error.code, NSFileWriteFileExistsError);
    EXPECT_FALSE(files.moveItemAtPath(at("x/y/a"), at("b")));
    EXPECT_EQ(files.contentsAtPath(at("b")), NSDataFromString("a"));

    ASSERT_TRUE(files.moveItemAtPath(at("b"), at("c")));
    EXPECT_FALSE(files.fileExistsAtPath(at("b")));
    EXPECT_EQ(files.contentsAtPath(at("c")), NSDataFromString("a"));

    // Removing x takes its folder y and the file a with it.
    ASSERT_TRUE(files.removeItemAtPath(at("x")));
    EXPECT_FALSE(files.fileExistsAtPath(at("x/y/a")));
}

TEST(GloballyUniqueString, UniqueAcrossThreadsAndProcesses)
{
    auto& info = NSProcessInfo::processInfo();
    std::string sample = info.globallyUniqueString();
    // Upper-case hexadecimal groups: UUID, then process id, then counter.
    EXPECT_EQ(sample.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << sample;
    // The process id is printed in upper-case hex between dashes, so the test finds it as a whole
    // group inside the string.
    char pid[16];
    std::snprintf(pid, sizeof pid, "-%X-", static_cast<unsigned>(getpid()));
    EXPECT_NE(sample.find(pid), std::string::npos) << sample;

    // Four threads each take 2000 strings; with the first sample the set must hold 4 × 2000 + 1 =
    // 8001 distinct values, so any repeat shrinks it.
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::vector<std::string>> produced(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                produced[t].push_back(info.globallyUniqueString());
        });
    for (auto& t : threads)
        t.join();
    std::set<std::string> all{sample};
    for (auto& list : produced)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), size_t(kThreads * kEach + 1));

    // A forked child starts with the parent's generator state; its strings
    // must still differ from the parent's next ones.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child sends its one string through the pipe and leaves with _exit, which skips
        // atexit handlers and the copied test framework's teardown.
        std::string s = info.globallyUniqueString();
        ssize_t written = write(pipeFds[1], s.data(), s.size());
        _exit(written == ssize_t(s.size()) ? 0 : 1);
    }
    // The parent closes its write end so that read sees end-of-file if the child exits without
    // writing.
    close(pipeFds[1]);
    std::string fromChild(128, '\0');
    // Up to 128 bytes are read once; the buffer is then shrunk to the count that arrived.
    ssize_t n = read(pipeFds[0], fromChild.data(), fromChild.size());
    close(pipeFds[0]);
    int status = 0;
    // Waiting reaps the child so it does not linger as a zombie.
    waitpid(child, &status, 0);
    ASSERT_GT(n, 0);
    fromChild.resize(size_t(n));
    EXPECT_NE(fromChild, info.globallyUniqueString());
    // The child's string must also differ from every string the parent made before the fork.
    EXPECT_EQ(all.count(fromChild), 0u);
}

namespace {

// Follows symbolic links and keeps only the read, write and execute bits, dropping set-id and
// sticky bits, so results compare with plain owner, group and others values.
std::filesystem::perms modeOf(const std::string& path)
{
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}

} // namespace

// Secrets are the owner's alone: their folders 0700, the files 0600, and a
// file or folder left more open (by an older version, a copy, a restore) is
// tightened as soon as it is written or read.
TEST(PrivateFileTest, SecretFoldersAndFilesAreOwnerOnlyAndTightenedWhenFoundOpen)
{
    using P = std::filesystem::perms;
    TemporaryHome home;
    // The file lands in the Cloud folder under the home's Library folder, which the write creates.
    const std::string path = privateFilePath("Cloud", "token.json");
    const std::string folder = home.path() + "/Library/Cloud";
    ASSERT_TRUE(writePrivateFile(path, "secret"));
    EXPECT_EQ(modeOf(folder), P::owner_all);
    EXPECT_EQ(modeOf(path), P::owner_read | P::owner_write);

    // Both are loosened by hand to group and others read; a plain read must then return the
    // content and put back 0700 and 0600.
    std::filesystem::permissions(folder, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec);
    std::filesystem::permissions(path, P::owner_read | P::owner_write | P::group_read | P::others_read);
    EXPECT_EQ(readPrivateFile(path, 100), "secret");
    EXPECT_EQ(modeOf(folder), P::owner_all);
    EXPECT_EQ(modeOf(path), P::owner_read | P::owner_write);

    // A folder another tool made with the usual mode, written into.
    const std::string other = home.path() + "/Library/Social";
    // This folder already exists with 0755 before any secret is written, so writing into it must
    // tighten it as well.
    std::filesystem::create_directories(other);
    std::filesystem::permissions(other, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec);
    ASSERT_TRUE(writePrivateFile(other + "/token.json", "x"));
    EXPECT_EQ(modeOf(other), P::owner_all);
}

namespace {

// Uses symlink_status so a link's own bits are read rather than those of what it points to.
fs::perms permissionsOf(const fs::path& path) { return fs::symlink_status(path).permissions() & fs::perms::all; }

} // namespace

// What an earlier version left open is closed: each folder 0700 and each
// file without group's and others' rights, the owner's own rights kept; a
// link and whatever it leads to are left as they are.
TEST(OwnerOnly, AFolderAndWhatItHoldsAreClosedToOthers)
{
    TemporaryHome home;
    const fs::path root = home.path();
    const fs::path outside = root / "outside.txt";
    // Modes are set after creation with fs::permissions, so the process umask cannot alter the
    // starting values.
    fs::create_directories(root / "app" / "Documents" / "deeper");
    std::ofstream(root / "app" / "Documents" / "ZUMI.sqlite") << "store";
    std::ofstream(root / "app" / "Documents" / "deeper" / "run.sh") << "#!/bin/sh";
    std::ofstream(outside) << "not the application's";
    // The link inside Documents points at a file outside the tree, to show the recursive pass
    // leaves that target alone.
    fs::create_symlink(outside, root / "app" / "Documents" / "link");
    for (const auto& [path, mode] : std::vector<std::pair<fs::path, fs::perms>> {
             { root / "app", fs::perms(0755) },
             { root / "app" / "Documents", fs::perms(0775) },
             { root / "app" / "Documents" / "deeper", fs::perms(0777) },
             { root / "app" / "Documents" / "ZUMI.sqlite", fs::perms(0644) },
             { root / "app" / "Documents" / "deeper" / "run.sh", fs::perms(0755) },
             { outside, fs::perms(0644) } })
        fs::permissions(path, mode);

    // ItemOnly changes the named folder alone: app goes from 0755 to 0700 while Documents keeps
    // 0775.
    restrictToOwner((root / "app").string(), OwnerOnlyScope::ItemOnly);
    EXPECT_EQ(permissionsOf(root / "app"), fs::perms(0700));
    EXPECT_EQ(permissionsOf(root / "app" / "Documents"), fs::perms(0775)) << "only the folder itself";

    // WithContents walks the tree: folders become 0700, and files lose group and others bits while
    // owner bits stay, so 0644 becomes 0600 and the executable 0755 becomes 0700.
    restrictToOwner((root / "app").string(), OwnerOnlyScope::WithContents);
    EXPECT_EQ(permissionsOf(root / "app" / "Documents"), fs::perms(0700));
    EXPECT_EQ(permissionsOf(root / "app" / "Documents" / "deeper"), fs::perms(0700));
    EXPECT_EQ(permissionsOf(root / "app" / "Documents" / "ZUMI.sqlite"), fs::perms(0600));
    EXPECT_EQ(permissionsOf(root / "app" / "Documents" / "deeper" / "run.sh"), fs::perms(0700));
    EXPECT_EQ(permissionsOf(outside), fs::perms(0644)) << "a link is not followed";

    // A link given as the folder itself is not followed either.
    fs::create_directory(root / "other");
    fs::permissions(root / "other", fs::perms(0755));
    fs::create_directory_symlink(root / "other", root / "other-link");
    // Given a link to a folder as the root, nothing is changed: other keeps 0755.
    restrictToOwner((root / "other-link").string(), OwnerOnlyScope::WithContents);
    EXPECT_EQ(permissionsOf(root / "other"), fs::perms(0755));
    // A path that does not exist is not an error, and nothing is created there.
    restrictToOwner((root / "missing").string(), OwnerOnlyScope::WithContents);
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST(OwnerOnly, WhatTheProcessCreatesAfterwardsIsOwnerOnly)
{
    TemporaryHome home;
    // A common mask of 022 is set first so the results show the effect of restrictNewFilesToOwner
    // rather than the environment's mask; the old mask is kept for restoring.
    const mode_t before = ::umask(022);
    restrictNewFilesToOwner();
    // Files made by the standard library, by filesystem folder creation and by the file manager
    // are all checked, since each goes through the process mask.
    std::ofstream(fs::path(home.path()) / "new.txt") << "x";
    fs::create_directories(fs::path(home.path()) / "a" / "b");
    NSData bytes = NSDataFromString("y");
    ASSERT_TRUE(NSFileManager::defaultManager().createFileAtPath(home.path() + "/made.txt", bytes));
    ::umask(before);
    // 0600 for files and 0700 for folders is what a mask removing every group and others bit gives
    // from the usual 0666 and 0777 creation modes.
    EXPECT_EQ(permissionsOf(fs::path(home.path()) / "new.txt"), fs::perms(0600));
    EXPECT_EQ(permissionsOf(fs::path(home.path()) / "a"), fs::perms(0700));
    EXPECT_EQ(permissionsOf(fs::path(home.path()) / "a" / "b"), fs::perms(0700));
    EXPECT_EQ(permissionsOf(fs::path(home.path()) / "made.txt"), fs::perms(0600));
}

TEST(TerminalText, ControlCharactersAreEscapedAndLongTextCut)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        { "db-app://1/connect?code=abc", "db-app://1/connect?code=abc" },
        { "db-x?code=a\x1b]0;x\x07", "db-x?code=a\\e]0;x\\x07" },
        { "line\nnext\rback\ttab", "line\\nnext\\rback\\ttab" },
        { "del\x7f", "del\\x7f" },
        { "c1 \xc2\x9b" "2J", "c1 \\x9b2J" },
        { "bidi \xe2\x80\xae" "txt", "bidi \\u202etxt" },
        { "not utf-8 \xff\xc3", "not utf-8 \\xff\\xc3" },
        { "overlong \xc0\xaf", "overlong \\xc0\\xaf" },
        { "back\\slash", "back\\\\slash" },
        { "Ünïcode 할 일", "Ünïcode 할 일" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(printableText(c.in), c.out) << c.in;

    // The second argument limits the output: 10 characters are kept and the remaining 300 − 10 =
    // 290 input bytes are reported.
    EXPECT_EQ(printableText(std::string(300, 'a'), 10), "aaaaaaaaaa... (290 more bytes)");
    // Cut between characters and escapes, never inside one.
    EXPECT_EQ(printableText("ab\x1b" "cd", 3), "ab... (3 more bytes)");
    // a is one byte and 할 three in UTF-8; taking 할 would give 4 bytes, over 3, so only a stays and
    // 할 plus b are the 4 more bytes.
    EXPECT_EQ(printableText("a할b", 3), "a... (4 more bytes)");
}
