#pragma once

#include "Platform/Foundation/NSObject.h"

#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using NSUserInfo = std::map<std::string, std::any>;

struct NSNotification {
    std::string name;
    std::shared_ptr<NSObject> object;
    NSUserInfo userInfo;

    // The value under `key` as T, or an empty optional.
    template <class T>
    const T* value(const std::string& key) const
    {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

// Named notifications, delivered synchronously on the posting thread to the
// observers registered for that name (and, when given, that sender), in the
// order they registered. An observer removed during a post is not called
// from then on.
class NSNotificationCenter {
public:
    using Handler = std::function<void(const NSNotification&)>;

    static NSNotificationCenter& defaultCenter();

    // `observer` identifies the registration for removeObserver; `sender`
    // limits it to notifications posted by that object (nullptr: any).
    void addObserver(const void* observer, const std::string& name, const NSObject* sender, Handler handler);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name, const NSObject* sender = nullptr);

    void postNotificationName(const std::string& name, std::shared_ptr<NSObject> object = nullptr,
        NSUserInfo userInfo = {});

private:
    friend class NSNotificationCenterTestAccess;
    size_t observerCount(const std::string& name) const;

    void postNotification(const NSNotification& notification);

    struct Registration {
        const void* observer;
        std::string name;
        const NSObject* sender;
        Handler handler;
        std::shared_ptr<std::atomic<bool>> alive;
    };
    mutable std::mutex _lock;
    std::vector<Registration> _registrations;
};
