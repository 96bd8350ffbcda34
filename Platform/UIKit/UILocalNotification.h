#pragma once

#include "Platform/Foundation/NSCalendar.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSObject.h"
#include "Platform/Foundation/NSTimeZone.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

inline constexpr const char* UILocalNotificationDefaultSoundName = "UILocalNotificationDefaultSoundName";

using UILocalNotificationUserInfo = std::map<std::string, std::string>;

// A notification the application schedules for a moment, once or repeating
// by a calendar unit. The application keeps a copy of what it schedules, so
// later changes to this object change nothing scheduled; scheduled
// notifications are listed as copies and cancelled by equal content.
//
// Without a time zone the fire date is an absolute moment; with one it is a
// wall-clock time, read in that zone when scheduled and kept on the wall
// clock of the device's (default) time zone, which repeats follow too.
class UILocalNotification : public NSObject {
public:
    UILocalNotification() = default;

    const std::optional<NSDate>& fireDate() const { return _fireDate; }
    void setFireDate(std::optional<NSDate> date) { _fireDate = date; }
    const std::optional<NSTimeZone>& timeZone() const { return _timeZone; }
    void setTimeZone(std::optional<NSTimeZone> zone) { _timeZone = std::move(zone); }
    // 0: no repeat; else NSCalendarUnitHour, Day, Month or NSWeekCalendarUnit
    // (any other unit repeats yearly, minutely... as its name says).
    unsigned long repeatInterval() const { return _repeatInterval; }
    void setRepeatInterval(unsigned long unit) { _repeatInterval = unit; }
    // The calendar repeats are counted in; the current one when unset.
    const std::optional<NSCalendar>& repeatCalendar() const { return _repeatCalendar; }
    void setRepeatCalendar(std::optional<NSCalendar> calendar) { _repeatCalendar = std::move(calendar); }

    const std::optional<std::string>& alertBody() const { return _alertBody; }
    void setAlertBody(std::optional<std::string> body) { _alertBody = std::move(body); }
    const std::optional<std::string>& alertAction() const { return _alertAction; }
    void setAlertAction(std::optional<std::string> action) { _alertAction = std::move(action); }
    const std::optional<std::string>& soundName() const { return _soundName; }
    void setSoundName(std::optional<std::string> name) { _soundName = std::move(name); }
    // 0 leaves the icon badge as it is.
    long applicationIconBadgeNumber() const { return _applicationIconBadgeNumber; }
    void setApplicationIconBadgeNumber(long number) { _applicationIconBadgeNumber = number; }
    const std::optional<UILocalNotificationUserInfo>& userInfo() const { return _userInfo; }
    void setUserInfo(std::optional<UILocalNotificationUserInfo> info) { _userInfo = std::move(info); }
    // One value of userInfo, if there is one.
    std::optional<std::string> userInfoValue(const std::string& key) const;

    std::shared_ptr<UILocalNotification> copy() const;
    bool isEqual(const UILocalNotification& other) const;

    // The moment the notification fires first after `now` (at `now` itself
    // for a one-shot date that has passed, which fires at once); nullopt
    // without a fire date.
    std::optional<NSDate> nextFireDateAfter(NSDate now) const;

private:
    // The moment of the n-th occurrence (0: the fire date itself).
    NSDate occurrence(long n) const;

    std::optional<NSDate> _fireDate;
    std::optional<NSTimeZone> _timeZone;
    unsigned long _repeatInterval = 0;
    std::optional<NSCalendar> _repeatCalendar;
    std::optional<std::string> _alertBody;
    std::optional<std::string> _alertAction;
    std::optional<std::string> _soundName;
    long _applicationIconBadgeNumber = 0;
    std::optional<UILocalNotificationUserInfo> _userInfo;
};

// Shows a notification delivered while the application is not active (the
// desktop host raises a desktop notification; tests record them). When the
// user opens one, the host hands it to UIApplication::openLocalNotification.
class UILocalNotificationPresenter {
public:
    virtual ~UILocalNotificationPresenter() = default;
    virtual void presentLocalNotification(const std::shared_ptr<UILocalNotification>& notification) = 0;
};
