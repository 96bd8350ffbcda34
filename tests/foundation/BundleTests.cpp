/*
 * Tests the main bundle against a scratch resources folder. The fixture points ZUMI_RESOURCES at a
 * temporary folder and reloads the bundle. Each test writes files there and reloads again, so the
 * bundle reads them. The checks cover string-only Info.plist entries, URL schemes gathered from
 * loosely formed entries, resource lookup kept inside the folder, and unreadable plists read as
 * empty.
 */
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSFileManager.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// Points the main bundle at a scratch folder for one test.
class ScratchBundle : public testing::Test {
protected:
    TemporaryHome folder;
    void SetUp() override
    {
        // The bundle is reloaded right after the variable is set, so mainBundle reflects the
        // scratch folder.
        setenv("ZUMI_RESOURCES", folder.path().c_str(), 1);
        NSBundle::reloadMainBundle();
    }
    void TearDown() override
    {
        // Restores the default bundle, so later tests do not see the scratch folder.
        unsetenv("ZUMI_RESOURCES");
        NSBundle::reloadMainBundle();
    }
    void put(const std::string& relative, const std::string& text)
    {
        std::filesystem::path path = std::filesystem::path(folder.path()) / relative;
        // Parent folders are created first, so nested names such as fonts/NanumGothic.ttf can be
        // written.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

// CFBundleURLTypes mixes a proper entry, a bare string, a dict without schemes, and an integer
// among the schemes. Only the string schemes, in order, are expected back.
const char* kInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleShortVersionString</key><string>3.1</string>
<key>CFBundleName</key><string>ZUMI</string>
<key>UIRequiredDeviceCapabilities</key><array><string>armv7</string></array>
<key>CFBundleURLTypes</key><array>
  <dict><key>CFBundleURLSchemes</key><array><string>db-key</string><integer>3</integer><string>fbid</string></array></dict>
  <string>not a type</string>
  <dict><key>CFBundleURLName</key><string>no schemes</string></dict>
  <dict><key>CFBundleURLSchemes</key><array><string>other</string></array></dict>
</array>
</dict></plist>)";

} // namespace

TEST(NSBundle, TheBuildsResourcesCarryAVersion)
{
    auto version = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString");
    ASSERT_TRUE(version);
    EXPECT_FALSE(version->empty());
    EXPECT_GT(std::floor(NSFoundationVersionNumber), NSFoundationVersionNumber_iOS_6_1);
}

TEST_F(ScratchBundle, InfoDictionaryAndResourcePaths)
{
    put("Info.plist", kInfo);
    put("pop.caf", "x");
    put("fonts/NanumGothic.ttf", "x");
    put("licence", "x");
    // Files were written after SetUp had already loaded the bundle, so it is reloaded to read
    // them.
    NSBundle::reloadMainBundle();
    NSBundle& bundle = NSBundle::mainBundle();
    EXPECT_EQ(bundle.resourcePath(), folder.path());
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleShortVersionString"), "3.1");
    // Only the two string values count. Both array entries are left out.
    EXPECT_EQ(bundle.infoDictionary().size(), 2u); // the array is not a string
    EXPECT_FALSE(bundle.objectForInfoDictionaryKey("CFBundleVersion"));
    EXPECT_EQ(bundle.urlSchemes(), (std::vector<std::string> { "db-key", "fbid", "other" }));

    EXPECT_EQ(bundle.pathForResource("pop", "caf"), folder.path() + "/pop.caf");
    EXPECT_EQ(bundle.pathForResource("licence", ""), folder.path() + "/licence");
    EXPECT_EQ(bundle.pathForResource("NanumGothic", "ttf", "fonts"), folder.path() + "/fonts/NanumGothic.ttf");
    EXPECT_FALSE(bundle.pathForResource("missing", "caf"));
    EXPECT_FALSE(bundle.pathForResource("fonts", "")); // a folder is no resource
    // A name that climbs out with ".." finds nothing.
    EXPECT_FALSE(bundle.pathForResource("../outside", "caf"));
    // A directory is always taken inside the bundle: "/" is its root, and
    // an absolute one never reaches outside.
    EXPECT_EQ(bundle.pathForResource("pop", "caf", "/"), folder.path() + "/pop.caf");
    EXPECT_FALSE(bundle.pathForResource("passwd", "", "/etc"));
}

TEST_F(ScratchBundle, UnreadableInfoReadsAsEmpty)
{
    // Four unreadable forms: not XML, cut-off XML, a binary-plist header followed by junk, and a
    // plist whose root is an array rather than a dict.
    for (const std::string& bad : {std::string("not a plist"), std::string("<plist><dict><key>a</key>"),
             std::string("bplist00\x01\x02", 10), std::string("<plist><array/></plist>")}) {
        put("Info.plist", bad);
        NSBundle::reloadMainBundle();
        EXPECT_TRUE(NSBundle::mainBundle().infoDictionary().empty()) << bad;
        EXPECT_TRUE(NSBundle::mainBundle().urlSchemes().empty()) << bad;
    }
}
