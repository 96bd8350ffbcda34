#pragma once

#include "Platform/Foundation/NSCoding.h"
#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class NSKeyedArchiver;
class NSKeyedUnarchiver;

// The settings, in their archive order: type, name (also the archive key),
// setter.
#define ZUMI_CONFIGURE_INFO_PROPERTIES(X)                                  \
    X(std::int32_t, taskCount, setTaskCount)                               \
    X(std::int32_t, appRunCount, setAppRunCount)                           \
    X(std::int32_t, appVerRunCount, setAppVerRunCount)                     \
    X(std::string, checkHelp, setCheckHelp)                                \
    X(std::string, checkRate, setCheckRate)                                \
    X(NSDate, dateRate, setDateRate)                                       \
    X(std::string, theme, setTheme)                                        \
    X(std::int32_t, mapType, setMapType)                                   \
    X(bool, enableBadge, setEnableBadge)                                   \
    X(bool, enableAlert, setEnableAlert)                                   \
    X(bool, enableSoundEffects, setEnableSoundEffects)                     \
    X(bool, isGlimmerboxAD, setIsGlimmerboxAD)                             \
    X(bool, isFacebookPromo, setIsFacebookPromo)                           \
    X(bool, isFacebookLike, setIsFacebookLike)                             \
    X(bool, isDrawingTwit, setIsDrawingTwit)                               \
    X(bool, isFollowTheTeam, setIsFollowTheTeam)                           \
    X(bool, isAlertDrawing, setIsAlertDrawing)                             \
    X(bool, isFirstTaskGuide, setIsFirstTaskGuide)                         \
    X(bool, isHelpGuide, setIsHelpGuide)                                   \
    X(bool, isUpdateUser, setIsUpdateUser)                                 \
    X(bool, isTopSwipeGuide, setIsTopSwipeGuide)                           \
    X(bool, isBotomSwipeGuide, setIsBotomSwipeGuide)                       \
    X(NSBoolDictionary, twitterFollowInfo, setTwitterFollowInfo)           \
    X(std::string, twitterUser, setTwitterUser)                            \
    X(std::optional<std::string>, fontName, setFontName)                   \
    X(std::int32_t, fontSize, setFontSize)                                 \
    X(bool, isAllCaps, setIsAllCaps)                                       \
    X(bool, isShowNumberOfTasks, setIsShowNumberOfTasks)                   \
    X(bool, isShowStatusBar, setIsShowStatusBar)                           \
    X(NSBoolDictionary, unLockThemeInfo, setUnLockThemeInfo)               \
    X(std::int32_t, themeIndex, setThemeIndex)                             \
    X(std::optional<std::string>, themeName, setThemeName)

// The one settings object of the process, kept whole as a keyed archive in
// Documents/configureInfo.plist. Main thread only. Changes reach the disk
// only when someone calls save().
class ConfigureInfo : public NSObject, public NSCoding {
public:
    static constexpr const char* kClassName = "ConfigureInfo";
    static constexpr const char* kFileName = "configureInfo.plist";

    // The process-wide object: on the first call read from the file (a
    // missing or unreadable file gives a new object; an unreadable one is
    // first moved aside as configureInfo.plist.damaged-<date>, and the log
    // says so) and written back at once, so the file exists in the current
    // form from then on.
    static std::shared_ptr<ConfigureInfo> shareAppConfigureInfo();
    // The object archived in `fileName` in the Documents folder, or nullptr
    // when there is none or it cannot be read.
    static std::shared_ptr<ConfigureInfo> appConfigureInfoWithPath(const std::string& fileName);
    // Archives the object into `fileName` in the Documents folder; a null
    // object writes nothing. Returns whether the write succeeded.
    static bool saveAppConfigureInfo(const std::shared_ptr<ConfigureInfo>& info, const std::string& fileName);
    // Starts over: forgets the process-wide object, so the next
    // shareAppConfigureInfo() reads the file again, as a new process would.
    static void resetShared();

    // A new object with the defaults (dateRate is now).
    ConfigureInfo();

    // Writes the whole object to configureInfo.plist, synced to the disk,
    // unless the file already holds exactly this archive (closing the window
    // saves from several steps; only a change is written). A failure goes to
    // the log, once a run.
    void save();

    std::vector<std::string> classHierarchyForCoder() const override;
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    static std::shared_ptr<ConfigureInfo> initWithCoder(NSKeyedUnarchiver& coder);

#define ZUMI_DECLARE_ACCESSORS(Type, name, setter) \
    const Type& name() const { return _##name; }   \
    void setter(Type value) { _##name = std::move(value); }
    ZUMI_CONFIGURE_INFO_PROPERTIES(ZUMI_DECLARE_ACCESSORS)
#undef ZUMI_DECLARE_ACCESSORS

    // The two dictionaries are mutable in place.
    NSBoolDictionary& twitterFollowInfo() { return _twitterFollowInfo; }
    NSBoolDictionary& unLockThemeInfo() { return _unLockThemeInfo; }

private:
    // The archive this object last found in or wrote to the file, and the
    // file as it stood then (changed by someone else, it is read again).
    struct FileStamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };
    std::optional<NSData> _archiveOnDisk;
    FileStamp _fileStamp;

#define ZUMI_DECLARE_MEMBER(Type, name, setter) Type _##name{};
    ZUMI_CONFIGURE_INFO_PROPERTIES(ZUMI_DECLARE_MEMBER)
#undef ZUMI_DECLARE_MEMBER
};
