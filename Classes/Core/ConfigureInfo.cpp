/*
 * Loads, caches and saves the application's settings as one keyed archive in the Documents folder.
 * shareAppConfigureInfo decodes the file on first use; if that fails, a damaged file is moved
 * aside and defaults take its place. save writes only when the new archive differs from the bytes
 * on disk, and a stat stamp saves it rereading the file each time. Encoding walks the property
 * list macro, while decoding is written out per key, each key with its own default for old
 * archives.
 */
#include "Classes/Core/ConfigureInfo.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/NSKeyedArchiver.h"
#include "Platform/Foundation/NSKeyedUnarchiver.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/ProcessReset.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>

namespace {

const ProcessReset sharedSettings(&ConfigureInfo::resetShared);

// Null until the first shareAppConfigureInfo and again after resetShared.
std::shared_ptr<ConfigureInfo> gShared;

// With no Documents folder found, the name is appended to an empty base.
std::string documentsPath(const std::string& fileName)
{
    auto folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    return stringByAppendingPathComponent(folders.empty() ? std::string() : folders.front(), fileName);
}

// Settings that cannot be written are said once a run in the log: every
// change saves, and one line each time would bury everything else.
bool gUnwritableReported = false;

void reportUnwritable(const std::string& path, const NSError& error)
{
    if (gUnwritableReported)
        return;
    gUnwritableReported = true;
    logMessage(LogLevel::Warning, "the settings cannot be written to %s (%s); changes last only until ZUMI closes",
        path.c_str(), error.localizedDescription().c_str());
}

// A settings file that exists but does not decode is moved aside under a
// dated name before the defaults take its place, so nothing the person had
// is thrown away. Returns whether the way is clear for the defaults.
bool moveDamagedAside(const std::string& path)
{
    namespace fs = std::filesystem;
    // symlink_status does not follow links, so a link is itself renamed and its target stays
    // untouched.
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    // Nothing there, or a folder in its place: nothing to keep.
    if (ec || !fs::exists(status) || fs::is_directory(status))
        return true;
    const std::time_t now = static_cast<std::time_t>(NSDate::date().timeIntervalSince1970());
    std::tm local {};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    std::string aside = path + ".damaged-" + stamp;
    // The stamp has second resolution, so two failures in the same second get "-2", "-3" and so
    // on. An error from exists ends the loop.
    for (int n = 2; fs::exists(aside, ec); ++n)
        aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
    fs::rename(path, aside, ec);
    if (ec) {
        logMessage(LogLevel::Warning,
            "the settings file %s cannot be read and cannot be moved aside (%s); it is left as it is", path.c_str(),
            ec.message().c_str());
        // False keeps the defaults from overwriting a file that could not be saved aside.
        return false;
    }
    logMessage(LogLevel::Warning, "the settings file could not be read; it was kept as %s and the defaults are used",
        aside.c_str());
    return true;
}

} // namespace

ConfigureInfo::ConfigureInfo()
    : _dateRate(NSDate::date())
    , _theme("original")
    , _enableSoundEffects(true)
    , _fontName("")
    , _fontSize(36)
    , _isAllCaps(true)
    , _isShowNumberOfTasks(true)
    , _themeName("")
{
}

// A missing file also decodes to null; moveDamagedAside then finds nothing and returns true, so
// the defaults are written. A file that decoded is saved too, and save skips the write when the
// bytes match.
std::shared_ptr<ConfigureInfo> ConfigureInfo::shareAppConfigureInfo()
{
    if (!gShared) {
        gShared = appConfigureInfoWithPath(kFileName);
        bool mayWrite = true;
        if (!gShared) {
            mayWrite = moveDamagedAside(documentsPath(kFileName));
            gShared = make<ConfigureInfo>();
        }
        if (mayWrite)
            gShared->save();
    }
    return gShared;
}

// Clears the once-per-run warning as well, so the next run reports again.
void ConfigureInfo::resetShared()
{
    gShared.reset();
    gUnwritableReported = false;
}

std::shared_ptr<ConfigureInfo> ConfigureInfo::appConfigureInfoWithPath(const std::string& fileName)
{
    // A file that exists but does not decode (damaged, cut short, written by
    // something else) is treated as no file: fresh defaults beat a crash.
    return NSKeyedUnarchiver::unarchiveObjectWithFile<ConfigureInfo>(documentsPath(fileName));
}

// False for a null object; otherwise the archiver's own result.
bool ConfigureInfo::saveAppConfigureInfo(const std::shared_ptr<ConfigureInfo>& info, const std::string& fileName)
{
    if (!info)
        return false;
    return NSKeyedArchiver::archiveRootObject(*info, documentsPath(fileName));
}

void ConfigureInfo::save()
{
    const std::string path = documentsPath(kFileName);
    // The stamp is device, inode, size and nanosecond mtime. A replaced or rewritten file changes
    // at least one of them in the usual case.
    auto stampOf = [](const std::string& path) -> std::optional<FileStamp> {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return std::nullopt;
        return FileStamp { std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
            std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec };
    };
    NSError error;
    auto archive = NSKeyedArchiver::archivedDataWithRootObject(*this);
    if (!archive) {
        reportUnwritable(path, NSError { NSCocoaErrorDomain, NSFileWriteUnknownError, "the settings could not be archived" });
        return;
    }
    // When the file exists and either this object has no copy of its bytes or the stamp moved, the
    // file is reread. Example: another writer replaces it, its inode or mtime changes, and its
    // bytes are reloaded.
    auto stamp = stampOf(path);
    if (stamp && (!_archiveOnDisk || *stamp != _fileStamp)) {
        // Not written by this object, or changed since: what does it hold?
        _archiveOnDisk = NSFileManager::defaultManager().contentsAtPath(path);
        _fileStamp = *stamp;
    }
    // Unchanged settings over an unchanged file: the cached bytes equal the new archive and
    // nothing is written.
    if (stamp && _archiveOnDisk == archive)
        return;
    // On failure the cache is dropped, so the next save reads the file afresh.
    if (!NSFileManager::defaultManager().writeDataDurably(*archive, path, &error)) {
        _archiveOnDisk.reset();
        reportUnwritable(path, error);
        return;
    }
    _archiveOnDisk = std::move(archive);
    // If the file cannot be stat-ed after writing, the cache is dropped rather than left with a
    // stale stamp.
    if (auto written = stampOf(path))
        _fileStamp = *written;
    else
        _archiveOnDisk.reset();
}

// The class name first, then its base, as the coder records them.
std::vector<std::string> ConfigureInfo::classHierarchyForCoder() const
{
    return {kClassName, "NSObject"};
}

namespace {

// Overloads are picked by each member's type. Plain strings, dates and dictionaries are wrapped as
// engaged optionals for encodeObjectForKey.
void encodeProperty(NSKeyedArchiver& coder, const char* key, std::int32_t value) { coder.encodeInt32ForKey(value, key); }
void encodeProperty(NSKeyedArchiver& coder, const char* key, bool value) { coder.encodeBoolForKey(value, key); }
void encodeProperty(NSKeyedArchiver& coder, const char* key, const std::optional<std::string>& value)
{
    coder.encodeObjectForKey(value, key);
}
void encodeProperty(NSKeyedArchiver& coder, const char* key, const std::string& value)
{
    coder.encodeObjectForKey(std::optional<std::string>(value), key);
}
void encodeProperty(NSKeyedArchiver& coder, const char* key, NSDate value)
{
    coder.encodeObjectForKey(std::optional<NSDate>(value), key);
}
void encodeProperty(NSKeyedArchiver& coder, const char* key, const NSBoolDictionary& value)
{
    coder.encodeObjectForKey(std::optional<NSBoolDictionary>(value), key);
}

} // namespace

void ConfigureInfo::encodeWithCoder(NSKeyedArchiver& coder) const
{
// The key is the stringised member name. For example, the isAllCaps entry becomes
// encodeProperty(coder, "isAllCaps", _isAllCaps), matching the keys read in initWithCoder.
#define ZUMI_ENCODE(Type, name, setter) encodeProperty(coder, #name, _##name);
    ZUMI_CONFIGURE_INFO_PROPERTIES(ZUMI_ENCODE)
#undef ZUMI_ENCODE
}

// Starts from a new object, so a key that is not read here keeps its constructor value. Missing
// strings become "", except theme ("original") and dateRate (now).
std::shared_ptr<ConfigureInfo> ConfigureInfo::initWithCoder(NSKeyedUnarchiver& coder)
{
    auto info = make<ConfigureInfo>();
    info->_taskCount = coder.decodeInt32ForKey("taskCount");
    info->_appRunCount = coder.decodeInt32ForKey("appRunCount");
    info->_appVerRunCount = coder.decodeInt32ForKey("appVerRunCount");
    info->_checkHelp = coder.decodeObjectForKey<std::string>("checkHelp").value_or("");
    info->_checkRate = coder.decodeObjectForKey<std::string>("checkRate").value_or("");
    info->_dateRate = coder.decodeObjectForKey<NSDate>("dateRate").value_or(NSDate::date());
    info->_theme = coder.decodeObjectForKey<std::string>("theme").value_or("original");
    info->_mapType = coder.decodeInt32ForKey("mapType");

    // Every flag of the older archives reads NO when missing, the sound
    // effects too, although a new object has them on.
    info->_enableBadge = coder.decodeBoolForKey("enableBadge");
    info->_enableAlert = coder.decodeBoolForKey("enableAlert");
    info->_enableSoundEffects = coder.decodeBoolForKey("enableSoundEffects");
    info->_isGlimmerboxAD = coder.decodeBoolForKey("isGlimmerboxAD");
    info->_isFacebookPromo = coder.decodeBoolForKey("isFacebookPromo");
    info->_isFacebookLike = coder.decodeBoolForKey("isFacebookLike");
    info->_isDrawingTwit = coder.decodeBoolForKey("isDrawingTwit");
    info->_isFollowTheTeam = coder.decodeBoolForKey("isFollowTheTeam");
    info->_isAlertDrawing = coder.decodeBoolForKey("isAlertDrawing");
    info->_isFirstTaskGuide = coder.decodeBoolForKey("isFirstTaskGuide");
    info->_isHelpGuide = coder.decodeBoolForKey("isHelpGuide");
    info->_isUpdateUser = coder.decodeBoolForKey("isUpdateUser");
    info->_isTopSwipeGuide = coder.decodeBoolForKey("isTopSwipeGuide");
    info->_isBotomSwipeGuide = coder.decodeBoolForKey("isBotomSwipeGuide");

    info->_twitterFollowInfo = coder.decodeObjectForKey<NSBoolDictionary>("twitterFollowInfo").value_or(NSBoolDictionary{});
    info->_twitterUser = coder.decodeObjectForKey<std::string>("twitterUser").value_or("");

    // Keys added in later versions keep the new object's values when an
    // older archive lacks them.
    if (coder.containsValueForKey("fontName"))
        info->_fontName = coder.decodeObjectForKey<std::string>("fontName");
    if (coder.containsValueForKey("fontSize"))
        info->_fontSize = coder.decodeInt32ForKey("fontSize");
    if (coder.containsValueForKey("isAllCaps"))
        info->_isAllCaps = coder.decodeBoolForKey("isAllCaps");
    if (coder.containsValueForKey("isShowNumberOfTasks"))
        info->_isShowNumberOfTasks = coder.decodeBoolForKey("isShowNumberOfTasks");
    if (coder.containsValueForKey("isShowStatusBar"))
        info->_isShowStatusBar = coder.decodeBoolForKey("isShowStatusBar");

    info->_unLockThemeInfo = coder.decodeObjectForKey<NSBoolDictionary>("unLockThemeInfo").value_or(NSBoolDictionary{});
    if (coder.containsValueForKey("themeIndex"))
        info->_themeIndex = coder.decodeInt32ForKey("themeIndex");
    // No replacement: an archive without a theme name leaves it unset for
    // the data migration to fill.
    info->_themeName = coder.decodeObjectForKey<std::string>("themeName");
    return info;
}
