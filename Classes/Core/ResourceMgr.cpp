#include "Classes/Core/ResourceMgr.h"

#include "Platform/Foundation/ProcessReset.h"
#include "Platform/UIKit/UIImage.h"

#include <atomic>
#include <mutex>

namespace {

const ProcessReset sharedResources(&ResourceMgr::resetShared);

std::atomic<int> gLoadCount { 0 };

// In the order the cache makes them.
constexpr const char* kRowImageNames[] = {
    "t1_task_locked",
    "t1_task_locked_yellow",
    "t1_task_locked_red",
    "t1_task_default",
    "t1_task_default_yellow",
    "t1_task_default_red",
    "t1_task_inside_black",
};


std::mutex gCreationLock;
// Held by a pointer that is never freed, so nothing tears the images down at
// exit after the drawing library has gone.
std::shared_ptr<ResourceMgr>* gInstance = new std::shared_ptr<ResourceMgr>;

} // namespace

std::shared_ptr<ResourceMgr> ResourceMgr::shareInstance()
{
    std::lock_guard guard(gCreationLock);
    if (!*gInstance)
        *gInstance = std::make_shared<ResourceMgr>();
    return *gInstance;
}

void ResourceMgr::resetShared()
{
    std::lock_guard guard(gCreationLock);
    gInstance->reset();
}

ResourceMgr::ResourceMgr()
{
    ++gLoadCount;
    const UIEdgeInsets caps { 10, 20, 10, 20 };
    for (const char* name : kRowImageNames) {
        if (auto image = UIImage::imageNamed(name))
            _data.emplace(name, image->resizableImageWithCapInsets(caps));
    }
}

std::shared_ptr<UIImage> ResourceMgr::imageNamed(const std::string& name) const
{
    auto it = _data.find(name);
    return it == _data.end() ? nullptr : it->second;
}

int ResourceMgr::loadCount() { return gLoadCount.load(); }
