// The cloud backup's two heavy steps on a store of 10,000 tasks with 200 MB of
// attachments: the backup (snapshot and upload to the tests' local cloud
// service) with the longest step the main thread took meanwhile, and the
// restore's merge (check the download, replace the live data, insert the
// copies, save) with its peak memory.

#include "MainScreenFixture.h"

#include "Classes/Core/BlockBackground.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/Settings/DropboxBackupViewController.h"
#include "Classes/ZUMIAppDelegate.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Foundation/MemoryRelease.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "support/LocalCloudService.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

constexpr int kTasks = 10000;
constexpr int kAttachments = 200;
constexpr std::size_t kAttachmentBytes = 1024 * 1024;

// Resident memory of the process, in bytes.
std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * std::size_t(::sysconf(_SC_PAGESIZE));
}

// Samples the resident memory every millisecond while it lives.
class PeakMemory {
public:
    PeakMemory()
        : _peak(residentBytes())
        , _thread([this] {
            while (!_stop) {
                std::size_t now = residentBytes();
                if (now > _peak)
                    _peak = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~PeakMemory() { stop(); }
    std::size_t stop()
    {
        if (!_stop.exchange(true))
            _thread.join();
        std::size_t now = residentBytes();
        return now > _peak ? now : _peak.load();
    }

private:
    std::atomic<bool> _stop { false };
    std::atomic<std::size_t> _peak;
    std::thread _thread;
};

// A backup file as the service would hand it back: ten lists, 10,000
// tasks of the three kinds, every 50th with a 1 MB attachment.
void writeBackupStore(const std::string& path, std::shared_ptr<CoreObjectMgr> mgr = nullptr)
{
    if (!mgr)
        mgr = CoreObjectMgr::initWithPath(path);
    auto context = mgr->managedObjectContext();
    for (int i = 0; i < 10; ++i) {
        auto list = context->insertNewObjectForEntityForName(Entity::TaskList);
        list->setValue("guid", "list-" + std::to_string(i));
        list->setValue("type", i == 0 ? ListType::Reminder : ListType::Work);
        list->setValue("name", "LIST " + std::to_string(i));
        list->setValue("order", i);
    }
    NSData bytes(kAttachmentBytes);
    for (int i = 0; i < kTasks; ++i) {
        const char* entity = i % 3 == 0 ? Entity::TodayTask : i % 3 == 1 ? Entity::UnsolvedTask : Entity::DoneTask;
        auto task = context->insertNewObjectForEntityForName(entity);
        std::string guid = "task-" + std::to_string(i);
        task->setValue("guid", guid);
        task->setValue("content", "Task number " + std::to_string(i) + " with a few words of text");
        task->setValue("list", "list-" + std::to_string(i % 10));
        task->setValue("due", 24);
        task->setValue("time", NSDate(kStart - double(i % 3600)));
        task->setValue("modifiedtime", NSDate(kStart));
        task->setValue("reminder", false);
        task->setValue("reminderrepeat", 0);
        task->setValue("remindertime", NSDate(kStart));
        for (const char* key : { "image", "map", "drawing", "note", "userid" })
            task->setValue(key, std::string());
        task->setValue("sound", std::string());
        if (i % (kTasks / kAttachments) == 0) {
            task->setValue("sound", guid);
            for (std::size_t b = 0; b < bytes.size(); b += 4096)
                bytes[b] = std::uint8_t(i + b);
            auto data = context->insertNewObjectForEntityForName(Entity::TaskData);
            data->setValue("guid", guid);
            data->setValue("data", bytes);
            data->setValue("hashstring", Util::md5FromData(bytes));
        }
        if (i % 1000 == 999)
            mgr->save();
    }
    mgr->save();
}

// What the settings hand the backup page, as the application wires it.
SettingsTasks mainScreenOperations(const Screen& screen)
{
    return ZUMIAppDelegate::settingsTasks(*screen.controller);
}

// Taps the alert's button of that title, as a finger would.
bool tapAlertButton(const std::string& title)
{
    std::function<std::shared_ptr<UIButton>(const std::shared_ptr<UIView>&)> find =
        [&](const std::shared_ptr<UIView>& view) -> std::shared_ptr<UIButton> {
        if (auto button = std::dynamic_pointer_cast<UIButton>(view); button && button->currentTitle() == title)
            return button;
        for (auto& child : view->subviews())
            if (auto found = find(child))
                return found;
        return nullptr;
    };
    for (auto& window : UIApplication::sharedApplication()->windows())
        if (auto button = find(window)) {
            button->sendActionsForControlEvents(UIControlEventTouchUpInside);
            return true;
        }
    return false;
}

void BM_BackupUpload(benchmark::State& state)
{
    Home home;
    Screen screen = launchScreen();
    writeBackupStore("", CoreObjectMgr::shareCoreObjectMgr());
    LocalCloudService cloud;
    cloud.install();
    auto page = std::make_shared<DropboxBackupViewController>(mainScreenOperations(screen));
    page->view();
    // The system the login's page is handed to, for the sign-in.
    std::vector<std::string> opened;
    UIApplication::sharedApplication()->setURLHandler([&opened](const std::string& url, bool open) {
        if (open)
            opened.push_back(url);
        return true;
    });
    const bool signedIn = cloud.signIn(*DBSession::sharedSession(), opened);
    UIApplication::sharedApplication()->setURLHandler(nullptr);
    if (!signedIn) {
        state.SkipWithError("the local service did not sign in");
        return;
    }
    const std::string store = *Util::applicationDocumentsDirectory() + "/" + CoreObjectMgr::kStoreFileName;
    auto& loop = NSRunLoop::mainRunLoop();

    double longestStep = 0, bytes = 0, seconds = 0;
    for (auto _ : state) {
        page->backup();
        loop.advance(1);
        const auto start = Clock::now();
        if (!tapAlertButton("YES")) {
            state.SkipWithError("no YES button");
            break;
        }
        // The main thread's turns while the transfer runs; in between it
        // only waits for the transfer's next report.
        do {
            HTTPClient::shared().finishPendingTransfers(0.002);
            const auto step = Clock::now();
            loop.drain();
            longestStep = std::max(longestStep, millisecondsSince(step));
        } while (page->isTransferring());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        bytes += double(cloud.contents(DropboxBackupViewController::kBackupPath).value_or("").size());
        if (!tapAlertButton("OK")) {
            state.SkipWithError("the backup reported nothing");
            break;
        }
        loop.advance(2);
    }
    state.counters["store_MB"] = double(std::filesystem::file_size(store)) / 1e6;
    state.counters["MB_per_s"] = bytes / 1e6 / seconds;
    state.counters["longest_main_step_ms"] = longestStep;
    BlockBackground::resetShared();
}
BENCHMARK(BM_BackupUpload)->Unit(benchmark::kMillisecond)->Iterations(3);

// Three restores in a row in one process, each with the run-loop turns
// after it. `growth` is how far the resident memory stands above where it
// stood before the first restore, after the worst of them (0.1: 10 % more);
// a restore that keeps what it read shows as a growth that climbs restore
// by restore. The live store already holds what the backup holds, so that
// every restore replaces a store of its own size and the growth is what a
// restore keeps, not the tasks it brings; and what the set-up wrote through
// is handed back before the start is read, so that the start is what the
// process holds, not the set-up's leftovers.
void BM_RestoreMerge(benchmark::State& state)
{
    Home home;
    Screen screen = launchScreen();
    auto page = std::make_shared<DropboxBackupViewController>(mainScreenOperations(screen));

    const std::string download = DropboxBackupViewController::restoreFilePath();
    {
        MemoryRelease::ReturnFreedPages returnFreedPages;
        writeBackupStore("", CoreObjectMgr::shareCoreObjectMgr());
        writeBackupStore(download);
        NSRunLoop::mainRunLoop().advance(1);
        MemoryRelease::releaseUnused();
    }
    const double storeBytes = double(std::filesystem::file_size(download));

    const std::size_t start = residentBytes();
    double worstGrowth = 0, worstPeak = 0, worstAfter = 0;
    int restore = 0;
    for (auto _ : state) {
        NSRunLoop::mainRunLoop().drain();
        std::size_t before = residentBytes();
        PeakMemory peak;
        if (!page->mergeRestore(download)) {
            state.SkipWithError("the restore failed");
            break;
        }
        std::size_t top = peak.stop();
        NSRunLoop::mainRunLoop().advance(1);
        const std::size_t after = residentBytes();
        worstGrowth = std::max(worstGrowth, double(top - std::min(top, before)));
        worstPeak = std::max(worstPeak, double(top));
        worstAfter = std::max(worstAfter, double(after));
        state.counters["after_" + std::to_string(++restore) + "_MB"] = double(after) / 1e6;
    }
    state.counters["store_MB"] = storeBytes / 1e6;
    state.counters["start_MB"] = double(start) / 1e6;
    state.counters["peak_growth_MB"] = worstGrowth / 1e6;
    state.counters["peak_rss_MB"] = worstPeak / 1e6;
    state.counters["growth_per_store"] = worstGrowth / storeBytes;
    state.counters["growth"] = worstAfter / double(start) - 1;
}
BENCHMARK(BM_RestoreMerge)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
