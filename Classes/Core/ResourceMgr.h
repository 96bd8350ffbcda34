#pragma once

#include "Platform/Foundation/NSObject.h"

#include <map>
#include <memory>
#include <string>

class UIImage;

// The stretchable backgrounds of the task rows, loaded and sliced once at
// launch so that scrolling never loads an image.
class ResourceMgr : public NSObject {
public:
    // The one cache of the process, made on the first call.
    static std::shared_ptr<ResourceMgr> shareInstance();
    // Starts over: forgets the cache, so the next shareInstance() loads the
    // images again, as a new process would.
    static void resetShared();

    // Image name → resizable image; exactly the seven row images.
    const std::map<std::string, std::shared_ptr<UIImage>>& data() const { return _data; }
    // The image under `name`, or nullptr for a name outside the cache.
    std::shared_ptr<UIImage> imageNamed(const std::string& name) const;

    ResourceMgr();

private:
    friend class ResourceMgrTestAccess;
    // How many times the cache has loaded its images (once per process
    // unless it starts over).
    static int loadCount();

    std::map<std::string, std::shared_ptr<UIImage>> _data;
};
