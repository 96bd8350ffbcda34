// A full-screen map at the phone's 2× scale, drawn from tiles already in the
// disk cache, with a marker on it.
#include "Platform/MapKit/GMSMapView.h"
#include "Platform/MapKit/MapTileCache.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIRenderer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void BM_MapRender(benchmark::State& state)
{
    NSRunLoop::mainRunLoop().useManualClock(0);
    // mkdtemp fills in the X characters of this writable array, so the same array names the folder
    // that is used and later removed.
    char folder[] = "/tmp/zumi-map-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    auto& cache = MapTileCache::shared();
    // Nothing listens there: every tile must come from the disk.
    cache.setServer({ "http://127.0.0.1:9/{z}/{x}/{y}.png", "\u00A9 OpenStreetMap contributors" });
    cache.setDirectory(folder);

    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    auto map = GMSMapView::mapWithFrame(window->bounds(), GMSCameraPosition::cameraWithLatitude(37.517045, 127.048645, 13.5f));
    window->addSubview(map);
    window->makeKeyAndVisible();

    // A centre at which the screen spans 12 tiles (3 columns, 4 rows).
    for (int step = 0; step < 200 && map->visibleTiles().size() < 12; ++step)
        map->setCamera(GMSCameraPosition::cameraWithLatitude(37.517045 + step * 0.0011, 127.048645 + step * 0.0017, 13.5f));
    // After at most 200 camera steps the count may still fall short of 12; the tiles counter
    // reports how many were actually seeded.
    auto tiles = map->visibleTiles();
    for (const auto& key : tiles) {
        auto tile = Bitmap::create(256, 256);
        {
            // The braces end the context's life before the bitmap is written out as PNG.
            RenderContext context(*tile);
            context.fillRect(CGRectMake(0, 0, 256, 256), UIColor::colorWithRed(0.95, 0.94, 0.91, 1));
            StrokeStyle road;
            road.width = 6;
            // The road's starting height depends on the tile's column, so neighbouring tiles
            // differ: for key.x 13973 it starts at 40 + 73 = 113.
            context.strokeLine({ 0, 40.0 + key.x % 100 }, { 256, 200 }, UIColor::whiteColor(), road);
        }
        std::filesystem::path path = cache.pathForTile(key);
        std::filesystem::create_directories(path.parent_path());
        tile->writePNG(path.string());
    }
    auto marker = GMSMarker::markerWithPosition({ 37.517045, 127.048645 });
    marker->setTitle(std::string("ZUMI"));
    marker->setMap(map);

    auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
    // Pending run-loop work is drained before the untimed first render, so the timed loop starts
    // from a settled screen.
    NSRunLoop::mainRunLoop().drain();
    UIRenderScreenInto(*target); // loads the tiles from disk once
    state.counters["tiles"] = static_cast<double>(tiles.size());
    for (auto _ : state) {
        // Marking the map for display in each iteration makes every timed render draw the map
        // again instead of reusing the previous frame.
        map->setNeedsDisplay();
        UIRenderScreenInto(*target);
        benchmark::DoNotOptimize(target->data());
    }
    // The window is released before the shared application is reset and the tiles' folder is
    // removed.
    window = nullptr;
    UIApplication::resetSharedApplication();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MapRender)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
