// Full-screen frames at the phone's 2× scale: 40 labelled rows under an
// alert-level window with a dimmed backdrop and a panel of its own labels.
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIRenderer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Holding both windows in the scene keeps them referenced for as long as the benchmark keeps the
// scene.
struct Scene {
    std::shared_ptr<UIWindow> main, alert;
};

// Builds two windows on the screen's bounds. The main one holds 40 rows of 12 points, so it is 480
// points tall. The alert one sits above it with a half-transparent black backdrop and a rounded
// panel.
Scene buildScene()
{
    Scene scene;
    CGRect screen = UIScreen::mainScreen()->bounds();
    scene.main = std::make_shared<UIWindow>(screen);
    scene.main->setBackgroundColor(UIColor::whiteColor());
    for (int i = 0; i < 40; ++i) {
        auto row = std::make_shared<UIView>(CGRectMake(0, i * 12, 320, 12));
        // Odd rows are light grey and even rows white. The labels are clear, so each row's colour
        // shows behind its text.
        row->setBackgroundColor(i % 2 ? UIColor::lightGrayColor() : UIColor::whiteColor());
        auto label = std::make_shared<UILabel>(CGRectMake(10, 0, 300, 12));
        label->setText("Task number " + std::to_string(i) + " with a few words");
        label->setFont(UIFont::systemFontOfSize(10));
        label->setBackgroundColor(UIColor::clearColor());
        row->addSubview(label);
        scene.main->addSubview(row);
    }
    // The main window is made key first. The alert window, made key at the end, then takes over as
    // the window on top.
    scene.main->makeKeyAndVisible();

    scene.alert = std::make_shared<UIWindow>(screen);
    // The alert level is what draws this window over the main one, so each frame blends the dimmed
    // backdrop over all 40 rows.
    scene.alert->setWindowLevel(UIWindowLevelAlert);
    scene.alert->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
    auto panel = std::make_shared<UIView>(CGRectMake(20, 140, 280, 200));
    panel->setBackgroundColor(UIColor::colorWithWhite(0.15, 0.95));
    panel->layer()->setCornerRadius(8);
    // The labels go at y = 10, 70 and 130, each 50 points tall. The last one ends at 180, inside
    // the 200-point panel.
    for (int i = 0; i < 3; ++i) {
        auto label = std::make_shared<UILabel>(CGRectMake(10, 10 + i * 60, 260, 50));
        label->setText(i == 0 ? "Delete this task?" : "This cannot be undone once you tap the red button below.");
        // Zero lines lets the long sentence wrap across the 260-point width, so the renderer lays
        // out several lines.
        label->setNumberOfLines(0);
        label->setTextColor(UIColor::whiteColor());
        label->setBackgroundColor(UIColor::clearColor());
        panel->addSubview(label);
    }
    scene.alert->addSubview(panel);
    scene.alert->makeKeyAndVisible();
    return scene;
}

void BM_FullScreenWithAlert(benchmark::State& state)
{
    NSRunLoop::mainRunLoop().useManualClock(0);
    Scene scene = buildScene();
    // The bitmap is the screen's point size at scale 2, which is the phone's 2× frame.
    auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
    UIRenderScreenInto(*target); // warms font and layout caches
    for (auto _ : state) {
        // Each iteration redraws the whole screen into the same bitmap. DoNotOptimize on its
        // pixels keeps the render from being treated as unused.
        UIRenderScreenInto(*target);
        benchmark::DoNotOptimize(target->data());
    }
    // Runs once after the timed loop, so it is not part of the frame figures.
    UIApplication::resetSharedApplication();
}
BENCHMARK(BM_FullScreenWithAlert)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
