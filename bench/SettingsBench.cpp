// Pushing a settings page: the slide of the page and the first frames of its
// table, frame by frame at 60 frames a second (clock step, layout and render
// at the phone's 2x scale), from the tap's push to the end of the slide.
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Settings/FontSizeViewController.h"
#include "Classes/Settings/SettingViewController.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIRenderer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Each iteration pushes a font-size page with animation and times every frame of the slide. It
// then pops the page without animation and outside timing, so each push starts again from the
// settings root.
void BM_SettingsPush(benchmark::State& state)
{
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's own writable buffer.
    std::string home = (std::filesystem::temp_directory_path() / "zumi-bench-XXXXXX").string();
    // Aborts if the folder cannot be made, since no home directory would exist to point the app
    // at.
    if (!::mkdtemp(home.data()))
        std::abort();
    NSSetHomeDirectory(home);
    // A manual clock moves only when advance is called. Each frame therefore steps exactly one
    // 60th of a second, however long the render took.
    NSRunLoop::mainRunLoop().useManualClock(770515200.0);
    ConfigureInfo::resetShared();
    // The configuration is reset first, so the pages are laid out with this font at size 30 rather
    // than with earlier settings.
    ConfigureInfo::shareAppConfigureInfo()->setFontName(std::string("Futura-CondensedMedium"));
    ConfigureInfo::shareAppConfigureInfo()->setFontSize(30);

    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    auto navigation = SettingViewController::makeSettingsNavigation({});
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    // Advancing by zero runs pending work without moving the clock, so the first layout is done
    // before the warm-up render.
    NSRunLoop::mainRunLoop().advance(0);
    auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
    UIRenderScreenInto(*target); // warms the font and image caches

    constexpr double kFrame = 1.0 / 60;
    std::vector<double> frames;
    for (auto _ : state) {
        navigation->pushViewController(std::make_shared<FontSizeViewController>(), true);
        // The loop runs while t is at most the transition's length plus one frame. That covers the
        // whole slide and one frame past it. Because t adds up in floating point, the frame count
        // can differ by one.
        for (double t = 0; t <= UINavigationController::kTransitionDuration + kFrame; t += kFrame) {
            // Each frame's time covers the clock step, the layout and the 2× render.
            auto start = Clock::now();
            NSRunLoop::mainRunLoop().advance(kFrame);
            window->layoutIfNeeded();
            UIRenderScreenInto(*target);
            frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        state.PauseTiming();
        navigation->popViewControllerAnimated(false);
        NSRunLoop::mainRunLoop().advance(0);
        state.ResumeTiming();
    }
    // Frames from all 20 iterations are sorted together. p50 is at index size/2. p99 is at
    // size*99/100, capped at the last index: with 420 frames that is 41580/100, so index 415.
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["frames"] = double(frames.size());
        state.counters["p50_ms"] = frames[frames.size() / 2];
        state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
        state.counters["max_ms"] = frames.back();
    }
    // The window and navigation are released before the application and home directory are reset.
    // The error_code overload keeps a failed folder removal from throwing.
    window.reset();
    navigation.reset();
    UIApplication::resetSharedApplication();
    NSSetHomeDirectory("");
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}
BENCHMARK(BM_SettingsPush)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
