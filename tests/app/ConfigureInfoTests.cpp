/*
 * Tests how ConfigureInfo, the application's settings object, is archived with NSKeyedArchiver
 * into a property-list file in the documents directory and read back. values turns every property
 * listed by ZUMI_CONFIGURE_INFO_PROPERTIES into text through the describe overloads, so whole
 * objects compare as maps. missingValues gives what each key reads as when absent.
 * writeChangedArchive archives an object, edits its root dictionary through libplist and writes
 * the result, so tests can remove keys or put $null references and wrong types in place. Each test
 * runs in its own TemporaryHome, and resetShared drops the cached shared object between simulated
 * starts.
 */
#include "Classes/Core/ConfigureInfo.h"
#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/NSKeyedArchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/TemporaryHome.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

namespace {

std::string describe(std::int32_t v) { return std::to_string(v); }
std::string describe(bool v) { return v ? "YES" : "NO"; }
std::string describe(const std::string& v) { return "\"" + v + "\""; }
std::string describe(const std::optional<std::string>& v) { return v ? describe(*v) : "nil"; }
std::string describe(NSDate v)
{
    std::ostringstream out;
    // Seventeen significant digits print any double exactly, so dates that differ by a fraction of
    // a second never describe alike.
    out.precision(17);
    out << "date " << v.timeIntervalSinceReferenceDate();
    return out.str();
}
// Each entry is written as key:YES or key:NO with a trailing comma, in the container's iteration
// order; an empty dictionary gives "{}".
std::string describe(const NSBoolDictionary& v)
{
    std::string out = "{";
    for (const auto& [key, flag] : v)
        out += key + ":" + describe(flag) + ",";
    return out + "}";
}

// Every property by its archive key, as text, for whole-object comparisons.
std::map<std::string, std::string> values(const ConfigureInfo& info)
{
    std::map<std::string, std::string> out;
// The list expands this once per property with its type, getter and setter; only the getter is
// called, and #name makes the getter's name the map key, which the tests treat as the archive key.
#define ZUMI_DESCRIBE(Type, name, setter) out[#name] = describe(info.name());
    ZUMI_CONFIGURE_INFO_PROPERTIES(ZUMI_DESCRIBE)
#undef ZUMI_DESCRIBE
    return out;
}

// A settings object whose every value differs from both of the table's
// defaults, so a key that is read wrongly shows.
std::shared_ptr<ConfigureInfo> unusualSettings()
{
    auto info = std::make_shared<ConfigureInfo>();
    info->setTaskCount(0x3FFFFFFF);
    info->setAppRunCount(-12);
    info->setAppVerRunCount(0x7FFFFFFF);
    info->setCheckHelp("2.0");
    info->setCheckRate("1.9.3");
    info->setDateRate(NSDate(kTestStartTime + 86400 * 7 + 0.25));
    info->setTheme("dark");
    info->setMapType(1);
    // Flags 9 to 22 read NO when missing, so YES here; the late flags the other way round.
    for (auto setter : {&ConfigureInfo::setEnableBadge, &ConfigureInfo::setEnableAlert,
             &ConfigureInfo::setEnableSoundEffects, &ConfigureInfo::setIsGlimmerboxAD, &ConfigureInfo::setIsFacebookPromo,
             &ConfigureInfo::setIsFacebookLike, &ConfigureInfo::setIsDrawingTwit, &ConfigureInfo::setIsFollowTheTeam,
             &ConfigureInfo::setIsAlertDrawing, &ConfigureInfo::setIsFirstTaskGuide, &ConfigureInfo::setIsHelpGuide,
             &ConfigureInfo::setIsUpdateUser, &ConfigureInfo::setIsTopSwipeGuide, &ConfigureInfo::setIsBotomSwipeGuide})
        (info.get()->*setter)(true);
    info->setIsAllCaps(false);
    info->setIsShowNumberOfTasks(false);
    info->setIsShowStatusBar(true);
    info->twitterFollowInfo()["zumi_team"] = true;
    info->twitterFollowInfo()["someone"] = false;
    info->setTwitterUser("팔로워");
    info->setFontName("NanumGothic");
    info->setFontSize(29);
    info->unLockThemeInfo()["unlock.mint"] = true;
    info->setThemeIndex(3);
    info->setThemeName("Mint");
    return info;
}

// What each key reads as when the archive lacks it (dateRate: the moment of reading).
std::map<std::string, std::string> missingValues()
{
    // The dateRate entry is "now" on the test clock at the moment this table is built, so it
    // matches a read only if the clock has not moved in between.
    std::map<std::string, std::string> out = {
        {"taskCount", "0"}, {"appRunCount", "0"}, {"appVerRunCount", "0"}, {"checkHelp", "\"\""},
        {"checkRate", "\"\""}, {"dateRate", describe(NSDate::date())}, {"theme", "\"original\""}, {"mapType", "0"},
        {"twitterFollowInfo", "{}"}, {"twitterUser", "\"\""}, {"fontName", "\"\""}, {"fontSize", "36"},
        {"isAllCaps", "YES"}, {"isShowNumberOfTasks", "YES"}, {"isShowStatusBar", "NO"}, {"unLockThemeInfo", "{}"},
        {"themeIndex", "0"}, {"themeName", "nil"},
    };
    // All fourteen of these flags read NO when missing, unlike isAllCaps and isShowNumberOfTasks
    // above.
    for (const char* flag : {"enableBadge", "enableAlert", "enableSoundEffects", "isGlimmerboxAD", "isFacebookPromo",
             "isFacebookLike", "isDrawingTwit", "isFollowTheTeam", "isAlertDrawing", "isFirstTaskGuide", "isHelpGuide",
             "isUpdateUser", "isTopSwipeGuide", "isBotomSwipeGuide"})
        out[flag] = "NO";
    return out;
}

class ConfigureInfoTest : public testing::Test {
protected:
    TemporaryHome home;
    // gtest builds the fixture anew for each test, so each test has its own TemporaryHome and
    // settings path.
    std::string file = home.documents() + "/configureInfo.plist";

    void writeSettingsFile(const NSData& bytes)
    {
        // The documents directory is made first so the write has somewhere to go; a failed ASSERT
        // returns from this helper only, not from the calling test.
        std::filesystem::create_directories(home.documents());
        ASSERT_TRUE(NSFileManager::defaultManager().writeData(bytes, file, true));
    }

    // The archive of `info` with its root object changed before it is written.
    void writeChangedArchive(const ConfigureInfo& info, const std::function<void(plist_t root)>& change)
    {
        auto data = NSKeyedArchiver::archivedDataWithRootObject(info);
        ASSERT_TRUE(data);
        NSError error;
        plistio::Node archive = plistio::parse(*data, &error);
        ASSERT_TRUE(archive);
        // A keyed archive's $objects starts with the $null entry at index 0, and the root object
        // of these archives sits at index 1. change edits that dictionary in place before it is
        // serialized back as a binary list.
        change(plist_array_get_item(plist_dict_get_item(archive.get(), "$objects"), 1));
        auto changed = plistio::serialize(archive.get(), NSPropertyListBinaryFormat_v1_0);
        ASSERT_TRUE(changed);
        writeSettingsFile(*changed);
    }

    // The root object of the settings file as libplist reads it.
    plistio::Node readSettingsFile()
    {
        auto bytes = NSFileManager::defaultManager().contentsAtPath(file);
        EXPECT_TRUE(bytes);
        NSError error;
        // EXPECT is used because ASSERT cannot be used in a function that returns a value; a
        // missing file gives a null node.
        return bytes ? plistio::parse(*bytes, &error) : nullptr;
    }
};

plist_t referenced(plist_t archive, plist_t root, const char* key)
{
    // root[key] holds a UID, an index into $objects. A missing or non-UID entry fails the check
    // and falls back to index 0, the $null entry.
    auto index = plistio::uidValue(plist_dict_get_item(root, key));
    EXPECT_TRUE(index) << key;
    return plist_array_get_item(plist_dict_get_item(archive, "$objects"), uint32_t(index.value_or(0)));
}

} // namespace

TEST_F(ConfigureInfoTest, NewObjectHasTheDefaults)
{
    ConfigureInfo info;
    auto expected = missingValues();
    // Where a new object differs from a missing key.
    expected["enableSoundEffects"] = "YES";
    expected["themeName"] = "\"\"";
    EXPECT_EQ(values(info), expected);
}

TEST_F(ConfigureInfoTest, FirstLaunchWritesTheDefaultsAtOnce)
{
    ASSERT_FALSE(std::filesystem::exists(file));
    auto info = ConfigureInfo::shareAppConfigureInfo();
    ASSERT_TRUE(info);
    // On first launch dateRate is the test clock's start time, and the file must already hold
    // every key.
    EXPECT_EQ(info->dateRate(), NSDate(kTestStartTime));

    plistio::Node archive = readSettingsFile();
    ASSERT_TRUE(archive);
    plist_t root = referenced(archive.get(), plist_dict_get_item(archive.get(), "$top"), "root");
    ASSERT_TRUE(plistio::isType(root, PLIST_DICT));
    EXPECT_EQ(plist_dict_get_size(root), 32u + 1u); // every key, and "$class"
    EXPECT_EQ(plistio::integerValue(plist_dict_get_item(root, "fontSize")), 36u);
    EXPECT_EQ(plistio::boolValue(plist_dict_get_item(root, "isAllCaps")), true);
    EXPECT_EQ(plistio::boolValue(plist_dict_get_item(root, "isShowNumberOfTasks")), true);
    EXPECT_EQ(plistio::boolValue(plist_dict_get_item(root, "enableSoundEffects")), true);
    EXPECT_EQ(plistio::boolValue(plist_dict_get_item(root, "isShowStatusBar")), false);
    EXPECT_EQ(plistio::stringValue(referenced(archive.get(), root, "theme")), "original");
    EXPECT_EQ(plistio::stringValue(referenced(archive.get(), root, "checkRate")), "");
    EXPECT_EQ(plistio::stringValue(referenced(archive.get(), root, "themeName")), "");
    // dateRate is archived as an object of its own whose NS.time holds seconds since the reference
    // date.
    EXPECT_EQ(plistio::realValue(plist_dict_get_item(referenced(archive.get(), root, "dateRate"), "NS.time")), kTestStartTime);
}

TEST_F(ConfigureInfoTest, OnlyTheFirstCallReadsAndWrites)
{
    auto first = ConfigureInfo::shareAppConfigureInfo();
    // The change lives only in memory and the file is deleted, so the checks pass only if the
    // second call returns the cached object without reading or writing the file.
    first->setTaskCount(5); // not saved
    std::filesystem::remove(file);
    auto second = ConfigureInfo::shareAppConfigureInfo();
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->taskCount(), 5);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ConfigureInfoTest, EveryKeySurvivesARestart)
{
    auto original = unusualSettings();
    ASSERT_TRUE(ConfigureInfo::saveAppConfigureInfo(original, ConfigureInfo::kFileName));
    ConfigureInfo::resetShared();
    NSRunLoop::mainRunLoop().advance(3600);
    auto restarted = ConfigureInfo::shareAppConfigureInfo();
    // The restarted object must equal the saved one in every property, including dateRate's
    // quarter second, which describe's seventeen digits would show if lost.
    EXPECT_EQ(values(*restarted), values(*original));

    // save() writes later changes, nil theme name included.
    restarted->setTwitterUser("another");
    // A nullopt theme name must be written and read back as nil, not as the empty string a new
    // object starts with.
    restarted->setThemeName(std::nullopt);
    restarted->unLockThemeInfo().clear();
    restarted->save();
    ConfigureInfo::resetShared();
    auto again = ConfigureInfo::shareAppConfigureInfo();
    EXPECT_EQ(again->twitterUser(), "another");
    EXPECT_FALSE(again->themeName().has_value());
    EXPECT_TRUE(again->unLockThemeInfo().empty());
    EXPECT_EQ(values(*again), values(*restarted));
}

TEST_F(ConfigureInfoTest, EachMissingKeyReadsAsTheTableSays)
{
    auto full = unusualSettings();
    auto fullValues = values(*full);
    auto missing = missingValues();
    // Both maps must cover all 32 properties, so no key escapes the loop.
    ASSERT_EQ(missing.size(), 32u);
    ASSERT_EQ(fullValues.size(), 32u);
    for (const auto& [key, missingValue] : missing) {
        // Each round removes one key from an otherwise unusual archive, so only that key may
        // change to its missing value. For example, without fontSize the read gives 36 and every
        // other value stays unusual.
        writeChangedArchive(*full, [&](plist_t root) { plist_dict_remove_item(root, key.c_str()); });
        auto read = ConfigureInfo::appConfigureInfoWithPath(ConfigureInfo::kFileName);
        ASSERT_TRUE(read) << key;
        auto expected = fullValues;
        expected[key] = missingValue;
        EXPECT_EQ(values(*read), expected) << "without " << key;
    }
}

TEST_F(ConfigureInfoTest, NilObjectsAreReplacedExceptTheLateStrings)
{
    // A key present with "$null" counts as written: the late strings keep the nil.
    std::map<std::string, std::string> expectedForNil = {
        {"checkHelp", "\"\""}, {"checkRate", "\"\""}, {"dateRate", describe(NSDate::date())},
        {"theme", "\"original\""}, {"twitterFollowInfo", "{}"}, {"twitterUser", "\"\""}, {"fontName", "nil"},
        {"unLockThemeInfo", "{}"}, {"themeName", "nil"},
    };
    auto full = unusualSettings();
    for (const auto& [key, expectedValue] : expectedForNil) {
        // UID 0 points at the $null entry. Only keys that hold objects are listed, and every value
        // but that key must stay unusual. fontName and themeName keep nil, while the others fall
        // back to defaults; fontName as nil differs from its missing value of "".
        writeChangedArchive(*full, [&](plist_t root) { plist_dict_set_item(root, key.c_str(), plist_new_uid(0)); });
        auto read = ConfigureInfo::appConfigureInfoWithPath(ConfigureInfo::kFileName);
        ASSERT_TRUE(read) << key;
        auto expected = values(*full);
        expected[key] = expectedValue;
        EXPECT_EQ(values(*read), expected) << key << " as $null";
    }
}

TEST_F(ConfigureInfoTest, OlderArchiveFromAnEarlierVersion)
{
    auto bytes = NSFileManager::defaultManager().contentsAtPath(ZUMI_TEST_FIXTURES "/settings/configureInfo-older.plist");
    ASSERT_TRUE(bytes);
    writeSettingsFile(*bytes);
    auto info = ConfigureInfo::shareAppConfigureInfo();
    EXPECT_EQ(info->taskCount(), 57);
    EXPECT_EQ(info->appRunCount(), 120);
    EXPECT_EQ(info->checkHelp(), "2.0");
    EXPECT_EQ(info->checkRate(), "1.5");
    EXPECT_EQ(info->dateRate(), NSDate(400000000));
    EXPECT_EQ(info->mapType(), 1);
    EXPECT_TRUE(info->enableBadge());
    EXPECT_TRUE(info->isFacebookPromo());
    EXPECT_TRUE(info->isTopSwipeGuide());
    EXPECT_EQ(info->twitterFollowInfo(), (NSBoolDictionary{{"zumi_app", true}}));
    EXPECT_EQ(info->twitterUser(), "kim");
    EXPECT_EQ(info->unLockThemeInfo(), (NSBoolDictionary{{"Mint", true}}));
    // Absent from that version.
    EXPECT_FALSE(info->enableSoundEffects());
    EXPECT_EQ(info->fontName(), "");
    EXPECT_EQ(info->fontSize(), 36);
    EXPECT_TRUE(info->isAllCaps());
    EXPECT_TRUE(info->isShowNumberOfTasks());
    EXPECT_FALSE(info->isShowStatusBar());
    EXPECT_EQ(info->themeIndex(), 0);
    EXPECT_FALSE(info->themeName().has_value());

    // Written back at once in the current form: binary, all keys, nil theme name.
    plistio::Node archive = readSettingsFile();
    ASSERT_TRUE(archive);
    plist_t root = referenced(archive.get(), plist_dict_get_item(archive.get(), "$top"), "root");
    // 33 entries as in a fresh file, so the keys the older file lacked were added on reading;
    // themeName is written as a reference to $null.
    EXPECT_EQ(plist_dict_get_size(root), 33u);
    EXPECT_EQ(plistio::uidValue(plist_dict_get_item(root, "themeName")), 0u);
    EXPECT_EQ(plistio::boolValue(plist_dict_get_item(root, "enableSoundEffects")), false);
}

TEST_F(ConfigureInfoTest, UnreadableFileGivesDefaultsAndIsRewritten)
{
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    ConfigureInfo fresh;
    std::vector<Case> cases = {
        {"garbage", [&] { writeSettingsFile(NSDataFromString("not an archive at all")); }},
        {"cut short", [&] {
             auto data = NSKeyedArchiver::archivedDataWithRootObject(*unusualSettings());
             writeSettingsFile(NSData(data->begin(), data->begin() + long(data->size() / 2)));
         }},
        {"integer stored as text", [&] {
             writeChangedArchive(*unusualSettings(),
                 [](plist_t root) { plist_dict_set_item(root, "fontSize", plist_new_string("36")); });
         }},
        {"dangling reference", [&] {
             writeChangedArchive(*unusualSettings(),
                 [](plist_t root) { plist_dict_set_item(root, "twitterUser", plist_new_uid(9999)); });
         }},
        {"another class", [&] {
             writeChangedArchive(*unusualSettings(),
                 [](plist_t root) { plist_dict_set_item(root, "$class", plist_new_uid(0)); });
         }},
        // The property-list library asserts on reading such a string, or
        // such a key (a binary list's UTF-16 key).
        {"a NUL inside a string", [&] {
             writeSettingsFile(*NSFileManager::defaultManager().contentsAtPath(
                 ZUMI_TEST_FIXTURES "/settings/configureInfo-nul.plist"));
         }},
        {"a NUL inside a key", [&] {
             writeSettingsFile(*NSFileManager::defaultManager().contentsAtPath(
                 ZUMI_TEST_FIXTURES "/settings/configureInfo-nul-key.plist"));
         }},
    };
    // Each damaged file is kept beside the new one under a dated name.
    auto keptAside = [&] {
        std::map<std::string, std::string> kept;
        for (auto& entry : std::filesystem::directory_iterator(home.documents())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("configureInfo.plist.damaged-", 0) == 0)
                kept[name] = NSStringFromData(*NSFileManager::defaultManager().contentsAtPath(entry.path().string()));
        }
        return kept;
    };
    for (const Case& c : cases) {
        ConfigureInfo::resetShared();
        c.write();
        const std::string damaged = NSStringFromData(*NSFileManager::defaultManager().contentsAtPath(file));
        const auto keptBefore = keptAside();
        // This read must return null without keeping anything aside, since the count below allows
        // exactly one new kept file per case, made by shareAppConfigureInfo.
        EXPECT_FALSE(ConfigureInfo::appConfigureInfoWithPath(ConfigureInfo::kFileName)) << c.what;
        testing::internal::CaptureStderr();
        auto info = ConfigureInfo::shareAppConfigureInfo();
        const std::string log = testing::internal::GetCapturedStderr();
        auto kept = keptAside();
        ASSERT_EQ(kept.size(), keptBefore.size() + 1) << c.what;
        std::string name;
        // The new kept file is the one name absent from the earlier listing.
        for (auto& [file, bytes] : kept)
            if (!keptBefore.count(file))
                name = file;
        EXPECT_EQ(kept[name], damaged) << c.what;
        // The pattern is a year-month-day stamp followed by six digits, optionally ending in a
        // dash and a number, so files kept aside within the same second can still get distinct
        // names.
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(configureInfo\.plist\.damaged-\d{4}-\d\d-\d\d-\d{6}(-\d+)?)")))
            << name;
        EXPECT_NE(log.find(name), std::string::npos) << "the log names the kept file: " << log;
        // find and rfind agree only when the phrase occurs at most once.
        EXPECT_EQ(log.find("could not be read"), log.rfind("could not be read")) << "said once: " << log;
        EXPECT_EQ(values(*info), values(fresh)) << c.what;
        auto reread = ConfigureInfo::appConfigureInfoWithPath(ConfigureInfo::kFileName);
        ASSERT_TRUE(reread) << c.what << ": the file was not rewritten";
        // Reading the file again must give the defaults, which shows the damaged file was replaced
        // on disk and not only in memory.
        EXPECT_EQ(values(*reread), values(fresh)) << c.what;
    }
    // The next start reads the defaults written and keeps nothing more aside.
    const auto keptBefore = keptAside();
    ConfigureInfo::resetShared();
    testing::internal::CaptureStderr();
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // Empty stderr shows the rewritten file was read without any complaint.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(values(*info), values(fresh));
    EXPECT_EQ(keptAside(), keptBefore);
}

TEST_F(ConfigureInfoTest, SavingNothingAndFailedWrites)
{
    // Saving a null object fails and creates no file, and reading a file that does not exist
    // returns null.
    EXPECT_FALSE(ConfigureInfo::saveAppConfigureInfo(nullptr, "other.plist"));
    EXPECT_FALSE(std::filesystem::exists(home.documents() + "/other.plist"));
    EXPECT_FALSE(ConfigureInfo::appConfigureInfoWithPath("other.plist"));

    // A folder where the file should be: the write fails, the object keeps its values.
    // It is said once in the log, not at every save; the folder is left
    // alone, not taken for a damaged file.
    std::filesystem::create_directories(file + "/blocked");
    testing::internal::CaptureStderr();
    auto info = ConfigureInfo::shareAppConfigureInfo();
    info->setTaskCount(3);
    info->save();
    info->save();
    const std::string log = testing::internal::GetCapturedStderr();
    // Both saves above failed, yet the log must hold the message once; a direct save also reports
    // failure while taskCount keeps 3 in memory.
    EXPECT_FALSE(ConfigureInfo::saveAppConfigureInfo(info, ConfigureInfo::kFileName));
    EXPECT_EQ(info->taskCount(), 3);
    EXPECT_TRUE(std::filesystem::is_directory(file + "/blocked"));
    const std::string said = "the settings cannot be written to " + file;
    ASSERT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos) << "said more than once: " << log;
    EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
}
