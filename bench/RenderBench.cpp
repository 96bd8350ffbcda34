// A full 320 × 480 screen at the phone's 2× scale: 40 labelled rows under
// the application's own alert (title, message, two coloured buttons) on the
// overlay window. One benchmark renders the standing screen; the other also
// lays every view out again first, as after a rotation or a text change.
#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/BlockBackground.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIRenderer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace {

// Holds the scene's main window and alert, keeping both alive from building until tear-down.
struct Scene {
    std::shared_ptr<UIWindow> main;
    std::shared_ptr<BlockAlertView> alert;
};

Scene buildScene()
{
    NSRunLoop::mainRunLoop().useManualClock(0);
    Scene scene;
    scene.main = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    scene.main->setBackgroundColor(UIColor::whiteColor());
    auto font = UIFont::fontWithName("Futura-CondensedMedium", 10);
    // Forty rows of 12 points stacked from y = 0 end at 480, the screen's height in points.
    for (int i = 0; i < 40; ++i) {
        auto row = std::make_shared<UIView>(CGRectMake(0, i * 12, 320, 12));
        // Odd rows are light grey and even rows white.
        row->setBackgroundColor(i % 2 ? UIColor::colorWithWhite(0.9, 1) : UIColor::whiteColor());
        auto label = std::make_shared<UILabel>(CGRectMake(10, 0, 300, 12));
        label->setText("Task number " + std::to_string(i) + " with a few words");
        label->setFont(font);
        label->setBackgroundColor(UIColor::clearColor());
        row->addSubview(label);
        scene.main->addSubview(row);
    }
    scene.main->makeKeyAndVisible();

    scene.alert = BlockAlertView::alertWithTitle("DELETE", "Delete this task and its voice memo? This cannot be undone.");
    scene.alert->setCancelButtonWithTitle("CANCEL", nullptr);
    scene.alert->setDestructiveButtonWithTitle("DELETE", nullptr);
    scene.alert->show();
    NSRunLoop::mainRunLoop().advance(1); // the pop-in ends
    return scene;
}

// Undoes buildScene in order: the alert is dismissed and released before the shared background is
// reset, and the main window is released before the shared application and the run loop are reset.
void tearDown(Scene& scene)
{
    scene.alert->dismissWithClickedButtonIndex(-1, false);
    scene.alert.reset();
    BlockBackground::resetShared();
    scene.main.reset();
    UIApplication::resetSharedApplication();
    NSRunLoop::mainRunLoop().reset();
}

// Visits a view before its subviews, depth first, so the whole tree under the view is reached.
void forEachView(UIView& view, const std::function<void(UIView&)>& visit)
{
    visit(view);
    for (auto& subview : view.subviews())
        forEachView(*subview, visit);
}

void BM_AlertOverFortyRows(benchmark::State& state)
{
    Scene scene = buildScene();
    auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
    UIRenderScreenInto(*target); // warms the font and image caches
    for (auto _ : state) {
        UIRenderScreenInto(*target);
        benchmark::DoNotOptimize(target->data());
    }
    tearDown(scene);
}
BENCHMARK(BM_AlertOverFortyRows)->Unit(benchmark::kMillisecond);

void BM_AlertOverFortyRowsLaidOutAgain(benchmark::State& state)
{
    Scene scene = buildScene();
    auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
    UIRenderScreenInto(*target);
    // The views of every window are gathered once before timing; the raw pointers stay valid while
    // the scene holds the windows.
    std::vector<UIView*> views;
    for (auto& window : UIApplication::sharedApplication()->windows())
        forEachView(*window, [&](UIView& v) { views.push_back(&v); });
    for (auto _ : state) {
        // Each iteration marks every gathered view for both layout and drawing, so the render
        // redoes both for the whole tree instead of only what changed.
        for (UIView* view : views) {
            view->setNeedsLayout();
            view->setNeedsDisplay();
        }
        UIRenderScreenInto(*target);
        benchmark::DoNotOptimize(target->data());
    }
    // The counter records how many views each iteration marked.
    state.counters["views"] = double(views.size());
    tearDown(scene);
}
BENCHMARK(BM_AlertOverFortyRowsLaidOutAgain)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
