#pragma once

#include "Platform/Foundation/NSCalendar.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSObject.h"
#include "Platform/Foundation/NSTimeZone.h"
#include "Platform/NotificationSchedule/LocalNotificationFields.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

inline constexpr const char* UILocalNotificationDefaultSoundName = kLocalNotificationDefaultSoundName;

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

    const std::optional<NSDate>& fireDate() const { return _fields.fireDate; }
    void setFireDate(std::optional<NSDate> date) { _fields.fireDate = date; }
    const std::optional<NSTimeZone>& timeZone() const { return _fields.timeZone; }
    void setTimeZone(std::optional<NSTimeZone> zone) { _fields.timeZone = std::move(zone); }
    // 0: no repeat; else NSCalendarUnitHour, Day, Month or NSWeekCalendarUnit
    // (any other unit repeats yearly, minutely... as its name says).
    unsigned long repeatInterval() const { return _fields.repeatInterval; }
    void setRepeatInterval(unsigned long unit) { _fields.repeatInterval = unit; }
    // The calendar repeats are counted in; the current one when unset.
    const std::optional<NSCalendar>& repeatCalendar() const { return _fields.repeatCalendar; }
    void setRepeatCalendar(std::optional<NSCalendar> calendar) { _fields.repeatCalendar = std::move(calendar); }

    const std::optional<std::string>& alertBody() const { return _fields.alertBody; }
    void setAlertBody(std::optional<std::string> body) { _fields.alertBody = std::move(body); }
    const std::optional<std::string>& alertAction() const { return _fields.alertAction; }
    void setAlertAction(std::optional<std::string> action) { _fields.alertAction = std::move(action); }
    const std::optional<std::string>& soundName() const { return _fields.soundName; }
    void setSoundName(std::optional<std::string> name) { _fields.soundName = std::move(name); }
    // 0 leaves the icon badge as it is.
    long applicationIconBadgeNumber() const { return _fields.applicationIconBadgeNumber; }
    void setApplicationIconBadgeNumber(long number) { _fields.applicationIconBadgeNumber = number; }
    const std::optional<UILocalNotificationUserInfo>& userInfo() const { return _fields.userInfo; }
    void setUserInfo(std::optional<UILocalNotificationUserInfo> info) { _fields.userInfo = std::move(info); }
    // One value of userInfo, if there is one.
    std::optional<std::string> userInfoValue(const std::string& key) const;

    std::shared_ptr<UILocalNotification> copy() const;
    bool isEqual(const UILocalNotification& other) const { return _fields == other._fields; }

    // The moment the notification fires first after `now` (at `now` itself
    // for a one-shot date that has passed, which fires at once); nullopt
    // without a fire date.
    std::optional<NSDate> nextFireDateAfter(NSDate now) const { return _fields.nextFireDateAfter(now); }

    // Everything the notification holds, as the schedule file keeps it.
    const LocalNotificationFields& fields() const { return _fields; }
    static std::shared_ptr<UILocalNotification> notificationWithFields(LocalNotificationFields fields);
    // The notification the notification agent names when the user opens one
    // it delivered (`zumi --notification TEXT`); nullptr, with the reason in
    // `error`, for a text that is not one.
    static std::shared_ptr<UILocalNotification> notificationWithLaunchArgument(const std::string& text, NSError* error = nullptr);

private:
    LocalNotificationFields _fields;
};

// Shows a notification delivered while the application is not active and
// keeps no schedule file (with one, the notification agent delivers them:
// see UIApplication::keepScheduledLocalNotificationsInFolder). When the user
// opens one, the host hands it to UIApplication::openLocalNotification.
class UILocalNotificationPresenter {
public:
    virtual ~UILocalNotificationPresenter() = default;
    virtual void presentLocalNotification(const std::shared_ptr<UILocalNotification>& notification) = 0;
};
