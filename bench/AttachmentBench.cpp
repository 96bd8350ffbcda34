// The photo and drawing attachments' hot paths: one finger-stroke segment
// drawn into the drawing canvas and the screen redrawn at 2x, and a
// 12-megapixel camera JPEG decoded, scaled and encoded as the photo picker
// stores it.
#include "Classes/Editors/AddImageViewController.h"
#include "Classes/Editors/DrawingCanvasView.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIRenderer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void BM_DrawStroke(benchmark::State& state)
{
    NSRunLoop::mainRunLoop().useManualClock(0);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    auto canvas = std::make_shared<DrawingCanvasView>(CGRectMake(0, 0, 320, 365));
    canvas->setBackgroundColor(UIColor::whiteColor());
    window->addSubview(canvas);
    window->makeKeyAndVisible();
    canvas->layoutIfNeeded();
    auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
    UIRenderScreenInto(*target);

    auto touch = std::make_shared<UITouch>();
    touch->setWindow(window);
    touch->setView(canvas);
    touch->setInitialWindowLocation(CGPointMake(20, 20));
    const UITouchSet touches { touch };
    canvas->touchesBegan(touches, nullptr);
    double t = 0;
    for (auto _ : state) {
        // A wandering line, one segment a move, as a finger draws.
        t += 0.05;
        touch->setWindowLocation(CGPointMake(160 + 130 * std::sin(t), 180 + 160 * std::sin(t * 1.3)));
        canvas->touchesMoved(touches, nullptr);
        canvas->setNeedsDisplay();
        UIRenderScreenInto(*target);
        benchmark::DoNotOptimize(target->data());
    }
    canvas->touchesEnded(touches, nullptr);
    window.reset();
    UIApplication::resetSharedApplication();
    NSRunLoop::mainRunLoop().reset();
}
BENCHMARK(BM_DrawStroke)->Unit(benchmark::kMillisecond);

void BM_PhotoScale(benchmark::State& state)
{
    // 4000 x 3000 of gradients and edges, so the codec has detail to work on.
    auto bitmap = Bitmap::create(4000, 3000, 1);
    for (int y = 0; y < 3000; ++y)
        for (int x = 0; x < 4000; x += 1)
            bitmap->setPixel(x, y,
                { std::uint8_t(x * 255 / 4000), std::uint8_t(y * 255 / 3000), std::uint8_t(((x / 40) ^ (y / 40)) & 1 ? 200 : 40),
                    255 });
    const auto camera = UIImageJPEGRepresentation(UIImage::imageWithBitmap(bitmap), 0.9);
    for (auto _ : state) {
        // As the picker hands over a picture from the pictures folder.
        auto photo = UIImage::imageWithDataDecodedOnDemand(camera);
        auto stored = AddImageViewController::storedJPEG(photo);
        benchmark::DoNotOptimize(stored.data());
    }
    state.counters["camera_bytes"] = double(camera.size());
}
BENCHMARK(BM_PhotoScale)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
