#include "Platform/UIKit/UILocalNotification.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/NotificationSchedule/LocalNotificationSchedule.h"
#include "Platform/UIKit/UIApplication.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The platform keeps only this many scheduled notifications: the soonest.
constexpr size_t kScheduledLimit = 64;
// A notification handed over on the command line is small; anything longer
// is not one.
constexpr size_t kLaunchArgumentLimit = 256 * 1024;

struct Scheduled {
    std::shared_ptr<UILocalNotification> notification;
    NSDate next;
    unsigned long order;
    NSRunLoop::Token timer;
};

const char kSchedulerKey = 0;

// The agent holds the delivery lock only while it reads or rewrites the
// schedule: the window tries again this much later.
constexpr double kLockRetrySeconds = 0.05;

} // namespace

// The application's scheduled notifications, kept with the application
// object so a fresh application starts with none.
//
// Without a schedule file they fire on the run loop's clock while the
// application runs. With one (the desktop), the file is what is scheduled:
// while the application holds the delivery lock (it is active) the copy here
// is the truth, fires here and is written to the file at the end of the turn
// it changed in; otherwise the notification agent delivers, and each change
// made here reads the file, changes it and writes it back under the lock.
// The main thread never waits for the lock: while the agent has it, taking
// delivery and the changes made meanwhile are tried again on a later turn,
// and the changes not yet written show in what is listed.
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

    void keepIn(const std::string& folder)
    {
        _file.emplace(folder);
        _delivery.reset();
        _wantsDelivery = false;
        _pending.clear();
        cancelRetry();
        load();
    }

    void takeDelivery()
    {
        if (!_file || _delivery)
            return;
        _wantsDelivery = true;
        if (!lockOrRetry(_delivery))
            return;
        _wantsDelivery = false;
        load();
        if (!_pending.empty()) {
            _pending.clear();
            writeSoon();
        }
    }

    bool handOffDelivery()
    {
        if (!_file || (!_delivery && !_wantsDelivery))
            return false;
        _wantsDelivery = false;
        if (!_delivery)
            return true;
        _writePending = false;
        writeNow();
        for (auto& entry : _scheduled)
            NSRunLoop::mainRunLoop().cancel(std::exchange(entry.timer, 0));
        _delivery.reset();
        return true;
    }

    void schedule(const std::shared_ptr<UILocalNotification>& notification)
    {
        auto next = notification->nextFireDateAfter(NSDate::date());
        if (!next)
            return;
        change([this, notification = notification->copy(), next = *next] {
            Scheduled entry { notification->copy(), next, _nextOrder++, 0 };
            arm(entry);
            _scheduled.push_back(std::move(entry));
            sort();
            while (_scheduled.size() > kScheduledLimit) {
                NSRunLoop::mainRunLoop().cancel(_scheduled.back().timer);
                _scheduled.pop_back();
            }
        });
    }

    std::vector<std::shared_ptr<UILocalNotification>> list()
    {
        if (_file && !_delivery)
            load();
        std::vector<std::shared_ptr<UILocalNotification>> copies;
        for (const auto& entry : _scheduled)
            copies.push_back(entry.notification->copy());
        return copies;
    }

    void cancel(const UILocalNotification& notification)
    {
        change([this, notification = notification.copy()] {
            std::erase_if(_scheduled, [&](const Scheduled& entry) {
                if (!entry.notification->isEqual(*notification))
                    return false;
                NSRunLoop::mainRunLoop().cancel(entry.timer);
                return true;
            });
        });
    }

    void cancelAll()
    {
        change([this] {
            for (const auto& entry : _scheduled)
                NSRunLoop::mainRunLoop().cancel(entry.timer);
            _scheduled.clear();
        });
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
    // Whether notifications fire here: always without a file; with one, only
    // while the delivery lock is held.
    bool delivers() const { return !_file || _delivery; }

    void change(std::function<void()> apply)
    {
        if (delivers()) {
            apply();
            writeSoon();
            return;
        }
        _pending.push_back(std::move(apply));
        writePendingChanges();
    }

    // Writes the changes made while the agent delivers into the file, under
    // the lock, or tries again on a later turn.
    void writePendingChanges()
    {
        if (_pending.empty() || delivers())
            return;
        std::unique_ptr<LocalNotificationLock> lock;
        if (!lockOrRetry(lock))
            return;
        load();
        _pending.clear();
        writeNow();
    }

    // Takes the delivery lock into `lock` without waiting. When someone
    // else holds it, tries again on a later turn and returns false. When it
    // cannot be had at all, the notifications fire in the window only.
    bool lockOrRetry(std::unique_ptr<LocalNotificationLock>& lock)
    {
        bool unusable = false;
        lock = LocalNotificationLock::tryAcquire(_file->folder(), LocalNotificationLock::kDelivery, &unusable);
        if (lock)
            return true;
        if (unusable) {
            logMessage(LogLevel::Warning, "cannot lock %s; notifications are delivered only while the window is open",
                _file->folder().c_str());
            _file.reset();
            _wantsDelivery = false;
            armAll();
            for (auto& apply : std::exchange(_pending, {}))
                apply();
            return false;
        }
        retrySoon();
        return false;
    }

    void retrySoon()
    {
        if (_retry)
            return;
        std::weak_ptr<UILocalNotificationScheduler> weak = weakSelf<UILocalNotificationScheduler>();
        _retry = NSRunLoop::mainRunLoop().scheduleAfter(kLockRetrySeconds, [weak] {
            auto scheduler = weak.lock();
            if (!scheduler)
                return;
            scheduler->_retry = 0;
            if (scheduler->_wantsDelivery)
                scheduler->takeDelivery();
            else
                scheduler->writePendingChanges();
        });
    }

    void cancelRetry() { NSRunLoop::mainRunLoop().cancel(std::exchange(_retry, 0)); }

    // Replaces what is scheduled here by what the file holds, with the
    // changes not yet written made to it.
    void load()
    {
        for (const auto& entry : _scheduled)
            NSRunLoop::mainRunLoop().cancel(entry.timer);
        _scheduled.clear();
        auto read = _file->read();
        if (read.damage) {
            logMessage(LogLevel::Warning, "the scheduled notifications were damaged and are dropped (%s)",
                read.damage->c_str());
            _file->setDamagedFileAside();
        }
        for (auto& saved : read.schedule.notifications)
            _scheduled.push_back({ UILocalNotification::notificationWithFields(std::move(saved.fields)), saved.next,
                _nextOrder++, 0 });
        sort();
        armAll();
        for (auto& apply : _pending)
            apply();
    }

    void writeSoon()
    {
        if (!_file || _writePending)
            return;
        _writePending = true;
        std::weak_ptr<UILocalNotificationScheduler> weak = weakSelf<UILocalNotificationScheduler>();
        dispatch_async(dispatch_get_main_queue(), [weak] {
            auto scheduler = weak.lock();
            if (!scheduler || !scheduler->_writePending)
                return;
            scheduler->_writePending = false;
            scheduler->writeNow();
        });
    }

    void writeNow()
    {
        if (!_file)
            return;
        LocalNotificationSchedule schedule;
        if (auto app = _application.lock())
            schedule.badge = app->applicationIconBadgeNumber();
        for (const auto& entry : _scheduled)
            schedule.notifications.push_back({ entry.notification->fields(), entry.next });
        NSError error;
        if (!_file->write(schedule, &error))
            logMessage(LogLevel::Error, "cannot keep the scheduled notifications: %s", error.description.c_str());
    }

    void sort()
    {
        std::stable_sort(_scheduled.begin(), _scheduled.end(), [](const Scheduled& a, const Scheduled& b) {
            return a.next != b.next ? a.next < b.next : a.order < b.order;
        });
    }

    void armAll()
    {
        for (auto& entry : _scheduled)
            arm(entry);
    }

    void arm(Scheduled& entry)
    {
        if (!delivers())
            return;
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
        writeSoon();
        deliver(notification->copy());
    }

    std::weak_ptr<UIApplication> _application;
    std::vector<Scheduled> _scheduled;
    unsigned long _nextOrder = 1;
    std::optional<LocalNotificationScheduleFile> _file;
    std::unique_ptr<LocalNotificationLock> _delivery;
    // Active, but the agent had the lock: taking it is tried again.
    bool _wantsDelivery = false;
    // Changes made while the agent delivers, not yet in the file.
    std::vector<std::function<void()>> _pending;
    NSRunLoop::Token _retry = 0;
    bool _writePending = false;
};

std::optional<std::string> UILocalNotification::userInfoValue(const std::string& key) const
{
    if (!_fields.userInfo)
        return std::nullopt;
    auto it = _fields.userInfo->find(key);
    return it == _fields.userInfo->end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::shared_ptr<UILocalNotification> UILocalNotification::copy() const { return notificationWithFields(_fields); }

std::shared_ptr<UILocalNotification> UILocalNotification::notificationWithFields(LocalNotificationFields fields)
{
    auto notification = std::make_shared<UILocalNotification>();
    notification->_fields = std::move(fields);
    return notification;
}

std::shared_ptr<UILocalNotification> UILocalNotification::notificationWithLaunchArgument(
    const std::string& text, NSError* error)
{
    if (text.size() > kLaunchArgumentLimit) {
        setError(error, ZUMIErrorDomain, ZUMINotificationHandOverError, "the notification is too long");
        return nullptr;
    }
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        setError(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError, "the notification is not JSON");
        return nullptr;
    }
    auto fields = LocalNotificationFields::fromJSON(json, error);
    return fields ? notificationWithFields(std::move(*fields)) : nullptr;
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

void UIApplication::keepScheduledLocalNotificationsInFolder(const std::string& folder)
{
    UILocalNotificationScheduler::forApplication(*this)->keepIn(folder);
}

void UIApplication::takeLocalNotificationDelivery() { UILocalNotificationScheduler::forApplication(*this)->takeDelivery(); }

bool UIApplication::handOffLocalNotificationDelivery()
{
    auto scheduler = UILocalNotificationScheduler::of(*this);
    return scheduler && scheduler->handOffDelivery();
}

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
