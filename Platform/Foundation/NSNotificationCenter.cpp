/*
 * Keeps observer registrations in a vector in the order they were added and delivers posts
 * synchronously. A post copies the matching registrations under the lock and calls their handlers
 * after releasing it. Handlers can therefore add or remove observers without deadlocking. Each
 * registration carries a shared alive flag that removal clears, so a copy taken by an ongoing post
 * skips an observer removed in the meantime.
 */
#include "Platform/Foundation/NSNotificationCenter.h"

#include <algorithm>
#include <atomic>

NSNotificationCenter& NSNotificationCenter::defaultCenter()
{
    // Allocated once and never deleted.
    static auto* center = new NSNotificationCenter;
    return *center;
}

void NSNotificationCenter::addObserver(const void* observer, const std::string& name, const NSObject* sender,
    Handler handler)
{
    std::lock_guard lock(_lock);
    _registrations.push_back(
        { observer, name, sender, std::move(handler), std::make_shared<std::atomic<bool>>(true) });
}

void NSNotificationCenter::removeObserver(const void* observer)
{
    std::lock_guard lock(_lock);
    // stable_partition keeps the surviving registrations in their original order, which is the
    // delivery order. The removed ones end up at the tail.
    auto gone = std::stable_partition(_registrations.begin(), _registrations.end(),
        [&](const Registration& r) { return r.observer != observer; });
    for (auto it = gone; it != _registrations.end(); ++it)
        it->alive->store(false);
    _registrations.erase(gone, _registrations.end());
}

void NSNotificationCenter::removeObserver(const void* observer, const std::string& name, const NSObject* sender)
{
    std::lock_guard lock(_lock);
    auto gone = std::stable_partition(_registrations.begin(), _registrations.end(), [&](const Registration& r) {
        // A null sender here removes the observer's registrations for that name whatever sender
        // they were limited to.
        return !(r.observer == observer && r.name == name && (!sender || r.sender == sender));
    });
    for (auto it = gone; it != _registrations.end(); ++it)
        it->alive->store(false);
    _registrations.erase(gone, _registrations.end());
}

void NSNotificationCenter::postNotification(const NSNotification& notification)
{
    std::vector<Registration> matching;
    {
        std::lock_guard lock(_lock);
        for (auto& r : _registrations) {
            // A registration with a null sender matches any poster; otherwise the sender is
            // compared by address with the posted object.
            if (r.name == notification.name && (!r.sender || r.sender == notification.object.get()))
                matching.push_back(r);
        }
    }
    for (auto& r : matching) {
        // Checked just before each call, so a handler that removes a later observer prevents that
        // observer's call in this same post.
        if (r.alive->load())
            r.handler(notification);
    }
}

void NSNotificationCenter::postNotificationName(const std::string& name, std::shared_ptr<NSObject> object,
    NSUserInfo userInfo)
{
    postNotification({ name, std::move(object), std::move(userInfo) });
}

size_t NSNotificationCenter::observerCount(const std::string& name) const
{
    std::lock_guard lock(_lock);
    // Counts every registration for the name, whatever its observer or sender.
    return std::count_if(_registrations.begin(), _registrations.end(),
        [&](const Registration& r) { return r.name == name; });
}
