// A downloaded backup: the restore's check of the store file, then the
// merge's reading of every record of the six restored kinds, values and
// attachment bytes included.

#include "FuzzTarget.h"

#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/Settings/DropboxBackupViewController.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::scratchFolder() + "/RestoreTmp.sqlite";
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!fuzz::writeScratchFile(path, data, size))
        return 0;
    NSPersistentStoreCoordinator::StoreFileCheck check;
    DropboxBackupViewController::checkRestoreFile(path, check);
    // The merge opens the file behind its own guards whatever the check
    // said, so both are tried on every input.
    auto download = CoreObjectMgr::initWithPath(path, nullptr, CoreObjectMgr::Access::ReadOnlyChecked);
    auto context = download ? download->managedObjectContext() : nullptr;
    if (!context)
        return 0;
    for (const char* entity : { Entity::TaskList, Entity::TodayTask, Entity::UnsolvedTask, Entity::DoneTask,
             Entity::TaskData, Entity::MapData }) {
        NSFetchRequest request(entity);
        request.setIncludesSubentities(false);
        auto records = context->executeFetchRequest(request);
        if (!records)
            continue;
        for (auto& record : *records)
            for (auto& attribute : record->entity().properties())
                record->valueForKey(attribute.name);
    }
    return 0;
}
