#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CoreObjectMgr;
class NSManagedObject;

// The store's upkeep, at each start and after a restore or a reset: the
// default lists, what older versions (or older backups) left unset or kept
// outside the store, and the attachment records no task names.
class StoreUpkeep {
public:
    explicit StoreUpkeep(std::shared_ptr<CoreObjectMgr> store);

    // Puts the default lists in an empty store, and the "ALL & SEARCH" list
    // in one that lacks it. Returns the list a start opens on (the ZUMI
    // list, nullptr without one); nullopt without a store.
    std::optional<std::shared_ptr<NSManagedObject>> initTaskList();

    // Fills in the settings and the attributes an older version left unset,
    // moves the legacy photo and voice files into the store, switches past
    // one-shot reminders off and removes unused attachment records. Returns
    // the list that takes tasks without one; nullptr when there are no lists.
    std::shared_ptr<NSManagedObject> processDataCompatibility();

    // Removes the attachment records (TaskData, MapData) whose guid is not
    // in `guidsInUse`, and gives the kept TaskData records their MD5.
    void processUnusedData(const std::vector<std::string>& guidsInUse);

private:
    std::shared_ptr<CoreObjectMgr> _store;
};
