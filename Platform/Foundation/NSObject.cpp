/*
 * Implements associated values and delayed calls on NSObject. A delayed call goes on the main run
 * loop, and its selector and token are recorded in a process-wide map keyed by receiver address.
 * The cancel functions look up that map. When a call fires, it first deletes its own record and
 * then runs. The map has no lock, so these calls belong on the main thread.
 */
#include "Platform/Foundation/NSObject.h"

#include "Platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <vector>

namespace {

struct PendingPerform {
    std::string selector;
    NSRunLoop::Token token;
};

// Delayed calls by receiver, so they can be cancelled by target (and
// selector). Main thread only, like the run loop's timed calls.
std::map<const NSObject*, std::vector<PendingPerform>>& pendingPerforms()
{
    // Never deleted.
    static auto* pending = new std::map<const NSObject*, std::vector<PendingPerform>>;
    return *pending;
}

void forgetPerform(const NSObject* target, NSRunLoop::Token token)
{
    auto& pending = pendingPerforms();
    auto it = pending.find(target);
    if (it == pending.end())
        return;
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const PendingPerform& p) { return p.token == token; }),
        list.end());
    // An emptied list is dropped, so the target's key disappears once it has no pending calls.
    if (list.empty())
        pending.erase(it);
}

} // namespace

NSObject::~NSObject() = default;

void NSObject::setAssociatedObject(const void* key, std::any value)
{
    std::lock_guard lock(_associatedLock);
    // Storing an empty std::any removes the key, matching how a missing key reads back.
    if (!value.has_value())
        _associated.erase(key);
    else
        _associated[key] = std::move(value);
}

std::any NSObject::associatedObject(const void* key) const
{
    std::lock_guard lock(_associatedLock);
    auto it = _associated.find(key);
    return it == _associated.end() ? std::any() : it->second;
}

void NSObject::performSelectorAfterDelay(const std::string& selector, double delay, std::function<void()> call)
{
    // The platform retains the receiver until the call has run.
    std::shared_ptr<NSObject> keepAlive = weak_from_this().lock();
    // The token is only known after scheduleAt returns, but the lambda must capture it. The shared
    // holder is filled right after scheduling, before the call can run on a later turn.
    auto tokenHolder = std::make_shared<NSRunLoop::Token>(0);
    const NSObject* target = this;
    auto token = NSRunLoop::mainRunLoop().scheduleAfter(
        std::max(0.0, delay), [keepAlive, tokenHolder, target, call = std::move(call)] {
            // The record goes before the call runs, so the map lists only calls that are still
            // pending.
            forgetPerform(target, *tokenHolder);
            call();
        });
    *tokenHolder = token;
    pendingPerforms()[this].push_back({ selector, token });
}

void NSObject::cancelPreviousPerformRequestsWithTarget(const NSObject* target)
{
    auto& pending = pendingPerforms();
    auto it = pending.find(target);
    if (it == pending.end())
        return;
    // The entry is moved out and erased before any cancel. Cancelling drops a stored lambda, which
    // may release the last owner of the target. Any re-entry into this map from that release then
    // finds no entry and no list being iterated.
    auto list = std::move(it->second);
    pending.erase(it);
    for (auto& p : list)
        NSRunLoop::mainRunLoop().cancel(p.token);
}

void NSObject::cancelPreviousPerformRequestsWithTarget(const NSObject* target, const std::string& selector)
{
    auto& pending = pendingPerforms();
    auto it = pending.find(target);
    if (it == pending.end())
        return;
    // Requests whose selector matches are cancelled; the rest are kept in order.
    std::vector<PendingPerform> keep;
    for (auto& p : it->second) {
        if (p.selector == selector)
            NSRunLoop::mainRunLoop().cancel(p.token);
        else
            keep.push_back(p);
    }
    if (keep.empty())
        pending.erase(it);
    else
        it->second = std::move(keep);
}
