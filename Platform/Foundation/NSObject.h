#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Root of every platform and application object. Objects live in
// std::shared_ptr made by factories; a raw `this` is turned back into an
// owning pointer with self<T>(), which is how dispatch sites keep the receiver
// alive while they call into it.
class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    virtual ~NSObject();

    template <class T = NSObject>
    std::shared_ptr<T> self()
    {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }
    template <class T = NSObject>
    std::shared_ptr<const T> self() const
    {
        return std::dynamic_pointer_cast<const T>(shared_from_this());
    }
    // A weak reference to this object; empty when it is not held by a shared_ptr.
    template <class T = NSObject>
    std::weak_ptr<T> weakSelf()
    {
        auto strong = weak_from_this().lock();
        return strong ? std::weak_ptr<T>(std::dynamic_pointer_cast<T>(strong)) : std::weak_ptr<T>();
    }

    // Associated values: extra values any object can carry, held (retained)
    // by the object and released with it. Keys are addresses, as on the
    // platform; an absent key reads as an empty std::any.
    void setAssociatedObject(const void* key, std::any value);
    std::any associatedObject(const void* key) const;

    // Delayed calls (performSelector:withObject:afterDelay:). The receiver is
    // held until the call runs or is cancelled. `selector` names the call so
    // cancelPreviousPerformRequests can find it.
    void performSelectorAfterDelay(const std::string& selector, double delay, std::function<void()> call);
    static void cancelPreviousPerformRequestsWithTarget(const NSObject* target);
    static void cancelPreviousPerformRequestsWithTarget(const NSObject* target, const std::string& selector);

private:
    mutable std::mutex _associatedLock;
    std::map<const void*, std::any> _associated;
};

template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args)
{
    return std::make_shared<T>(std::forward<Args>(args)...);
}
