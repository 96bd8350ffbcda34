#include "Platform/UIKit/UILocalNotification.h"

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The platform keeps only this many scheduled notifications: the soonest.
constexpr size_t kScheduledLimit = 64;

// Average length of a unit, to jump near the occurrence wanted before
// stepping through the calendar.
double approximateSeconds(unsigned long unit)
{
    switch (unit) {
    case NSCalendarUnitEra:
    case NSCalendarUnitYear:
        return 365.2425 * 86400;
    case NSCalendarUnitMonth:
        return 30.436875 * 86400;
    case NSWeekCalendarUnit:
    case NSCalendarUnitWeekday:
        return 7 * 86400;
    case NSCalendarUnitDay:
        return 86400;
    case NSCalendarUnitHour:
        return 3600;
    case NSCalendarUnitMinute:
        return 60;
    default:
        return 1;
    }
}

NSDateComponents componentsForUnits(unsigned long unit, long n)
{
    NSDateComponents c;
    switch (unit) {
    case NSCalendarUnitEra:
    case NSCalendarUnitYear:
        c.setYear(n);
        break;
    case NSCalendarUnitMonth:
        c.setMonth(n);
        break;
    case NSWeekCalendarUnit:
    case NSCalendarUnitWeekday:
        c.setWeek(n);
        break;
    case NSCalendarUnitDay:
        c.setDay(n);
        break;
    case NSCalendarUnitHour:
        c.setHour(n);
        break;
    case NSCalendarUnitMinute:
        c.setMinute(n);
        break;
    default:
        c.setSecond(n);
        break;
    }
    return c;
}

struct Scheduled {
    std::shared_ptr<UILocalNotification> notification;
    NSDate next;
    unsigned long order;
    NSRunLoop::Token timer;
};

const char kSchedulerKey = 0;

} // namespace

// The application's scheduled notifications, kept with the application
// object so a fresh application starts with none.
class UILocalNotificationScheduler : public NSObject {
public:
    static std::shared_ptr<UILocalNotificationScheduler> of(const UIApplication& app)
    {
        auto stored = app.associatedObject(&kSchedulerKey);
        if (auto* scheduler = std::any_cast<std::shared_ptr<UILocalNotificationScheduler>>(&stored))
            return *scheduler;
        return nullptr;
    }
    static std::shared_ptr<UILocalNotificationScheduler> forApplication(UIApplication& app)
    {
        if (auto existing = of(app))
            return existing;
        auto scheduler = std::make_shared<UILocalNotificationScheduler>();
        scheduler->_application = app.weakSelf<UIApplication>();
        app.setAssociatedObject(&kSchedulerKey, scheduler);
        return scheduler;
    }

    void schedule(const std::shared_ptr<UILocalNotification>& notification)
    {
        auto next = notification->nextFireDateAfter(NSDate::date());
        if (!next)
            return;
        Scheduled entry { notification->copy(), *next, _nextOrder++, 0 };
        arm(entry);
        _scheduled.push_back(std::move(entry));
        sort();
        while (_scheduled.size() > kScheduledLimit) {
            NSRunLoop::mainRunLoop().cancel(_scheduled.back().timer);
            _scheduled.pop_back();
        }
    }

    std::vector<std::shared_ptr<UILocalNotification>> list() const
    {
        std::vector<std::shared_ptr<UILocalNotification>> copies;
        for (const auto& entry : _scheduled)
            copies.push_back(entry.notification->copy());
        return copies;
    }

    void cancel(const UILocalNotification& notification)
    {
        std::erase_if(_scheduled, [&](const Scheduled& entry) {
            if (!entry.notification->isEqual(notification))
                return false;
            NSRunLoop::mainRunLoop().cancel(entry.timer);
            return true;
        });
    }

    void cancelAll()
    {
        for (const auto& entry : _scheduled)
            NSRunLoop::mainRunLoop().cancel(entry.timer);
        _scheduled.clear();
    }

    void deliver(const std::shared_ptr<UILocalNotification>& notification)
    {
        auto app = _application.lock();
        if (!app)
            return;
        if (app->applicationState() == UIApplicationState::Active) {
            if (auto delegate = app->delegate())
                delegate->applicationDidReceiveLocalNotification(app.get(), notification);
            return;
        }
        if (notification->applicationIconBadgeNumber() != 0)
            app->setApplicationIconBadgeNumber(notification->applicationIconBadgeNumber());
        if (auto presenter = _presenter)
            presenter->presentLocalNotification(notification);
    }

    std::shared_ptr<UILocalNotificationPresenter> _presenter;

private:
    void sort()
    {
        std::stable_sort(_scheduled.begin(), _scheduled.end(), [](const Scheduled& a, const Scheduled& b) {
            return a.next != b.next ? a.next < b.next : a.order < b.order;
        });
    }

    void arm(Scheduled& entry)
    {
        std::weak_ptr<UILocalNotificationScheduler> weak = weakSelf<UILocalNotificationScheduler>();
        unsigned long order = entry.order;
        entry.timer = NSRunLoop::mainRunLoop().scheduleAt(entry.next.timeIntervalSinceReferenceDate(),
            [weak, order] {
                if (auto scheduler = weak.lock())
                    scheduler->fire(order);
            });
    }

    void fire(unsigned long order)
    {
        auto keep = self<UILocalNotificationScheduler>();
        auto it = std::find_if(_scheduled.begin(), _scheduled.end(), [&](auto& e) { return e.order == order; });
        if (it == _scheduled.end())
            return;
        auto notification = it->notification;
        if (notification->repeatInterval() != 0) {
            if (auto next = notification->nextFireDateAfter(it->next)) {
                it->next = *next;
                arm(*it);
                sort();
            }
        } else {
            _scheduled.erase(it);
        }
        deliver(notification->copy());
    }

    std::weak_ptr<UIApplication> _application;
    std::vector<Scheduled> _scheduled;
    unsigned long _nextOrder = 1;
};

std::optional<std::string> UILocalNotification::userInfoValue(const std::string& key) const
{
    if (!_userInfo)
        return std::nullopt;
    auto it = _userInfo->find(key);
    return it == _userInfo->end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::shared_ptr<UILocalNotification> UILocalNotification::copy() const
{
    auto c = std::make_shared<UILocalNotification>();
    c->_fireDate = _fireDate;
    c->_timeZone = _timeZone;
    c->_repeatInterval = _repeatInterval;
    c->_repeatCalendar = _repeatCalendar;
    c->_alertBody = _alertBody;
    c->_alertAction = _alertAction;
    c->_soundName = _soundName;
    c->_applicationIconBadgeNumber = _applicationIconBadgeNumber;
    c->_userInfo = _userInfo;
    return c;
}

bool UILocalNotification::isEqual(const UILocalNotification& o) const
{
    auto sameCalendar = [](const std::optional<NSCalendar>& a, const std::optional<NSCalendar>& b) {
        return a.has_value() == b.has_value() && (!a || a->timeZone() == b->timeZone());
    };
    return _fireDate == o._fireDate && _timeZone == o._timeZone && _repeatInterval == o._repeatInterval
        && sameCalendar(_repeatCalendar, o._repeatCalendar) && _alertBody == o._alertBody
        && _alertAction == o._alertAction && _soundName == o._soundName
        && _applicationIconBadgeNumber == o._applicationIconBadgeNumber && _userInfo == o._userInfo;
}

NSDate UILocalNotification::occurrence(long n) const
{
    NSCalendar calendar = _repeatCalendar ? *_repeatCalendar : NSCalendar::currentCalendar();
    NSDate first = *_fireDate;
    if (_timeZone) {
        // A wall-clock time: the reading in the notification's zone, on the
        // device's clock now.
        double wall = first.timeIntervalSinceReferenceDate() + _timeZone->secondsFromGMTForDate(first);
        calendar.setTimeZone(NSTimeZone::defaultTimeZone());
        first = calendar.timeZone().dateForLocalTime(wall);
    }
    if (n == 0 || _repeatInterval == 0)
        return first;
    return calendar.dateByAddingComponents(componentsForUnits(_repeatInterval, n), first);
}

std::optional<NSDate> UILocalNotification::nextFireDateAfter(NSDate now) const
{
    if (!_fireDate)
        return std::nullopt;
    NSDate first = occurrence(0);
    if (_repeatInterval == 0)
        return std::max(first, now);
    if (first > now)
        return first;
    // Jump to a little before the answer by the unit's average length, then
    // step through the calendar: month lengths and time-zone changes make
    // the step uneven.
    double estimate = std::floor(now.timeIntervalSinceDate(first) / approximateSeconds(_repeatInterval)) - 2;
    long n = long(std::max(estimate, 0.0));
    while (occurrence(n) <= now)
        ++n;
    return occurrence(n);
}

void UIApplication::scheduleLocalNotification(const std::shared_ptr<UILocalNotification>& notification)
{
    if (notification)
        UILocalNotificationScheduler::forApplication(*this)->schedule(notification);
}

void UIApplication::presentLocalNotificationNow(const std::shared_ptr<UILocalNotification>& notification)
{
    if (notification)
        UILocalNotificationScheduler::forApplication(*this)->deliver(notification->copy());
}

std::vector<std::shared_ptr<UILocalNotification>> UIApplication::scheduledLocalNotifications() const
{
    auto scheduler = UILocalNotificationScheduler::of(*this);
    return scheduler ? scheduler->list() : std::vector<std::shared_ptr<UILocalNotification>> {};
}

void UIApplication::cancelLocalNotification(const std::shared_ptr<UILocalNotification>& notification)
{
    if (notification)
        UILocalNotificationScheduler::forApplication(*this)->cancel(*notification);
}

void UIApplication::cancelAllLocalNotifications() { UILocalNotificationScheduler::forApplication(*this)->cancelAll(); }

void UIApplication::setLocalNotificationPresenter(std::shared_ptr<UILocalNotificationPresenter> presenter)
{
    UILocalNotificationScheduler::forApplication(*this)->_presenter = std::move(presenter);
}

void UIApplication::openLocalNotification(const std::shared_ptr<UILocalNotification>& notification)
{
    if (!notification)
        return;
    auto keep = self<UIApplication>();
    if (auto d = delegate())
        d->applicationDidReceiveLocalNotification(this, notification);
}
