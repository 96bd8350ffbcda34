// Drawing the bundle's images from their recipes, without the cache: every
// image, and the tutorial's pages (the images a first start draws), each
// with the groups' layers only as large as what they draw and, to compare
// against, as large as the image.
#include "Platform/Render/Bitmap.h"
#include "Platform/UIKit/UIImageRecipes.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

enum Images { AllImages, TutorialPages };

void BM_RecipeRender(benchmark::State& state)
{
    const auto layers = state.range(0) == 0 ? ImageRecipes::GroupLayers::Drawn : ImageRecipes::GroupLayers::WholeImage;
    const double scale = double(state.range(1));
    std::vector<std::string> names;
    for (const std::string& name : ImageRecipes::names())
        if (state.range(2) == AllImages || name.starts_with("t1_tut"))
            names.push_back(name);
    if (names.empty()) {
        state.SkipWithError("no images");
        return;
    }
    for (auto _ : state)
        for (const std::string& name : names) {
            auto bitmap = ImageRecipes::renderUncached(name, scale, layers);
            if (!bitmap) {
                state.SkipWithError(("cannot draw " + name).c_str());
                return;
            }
            benchmark::DoNotOptimize(bitmap->data());
        }
    state.counters["images"] = double(names.size());
    state.SetLabel(std::string(layers == ImageRecipes::GroupLayers::Drawn ? "drawn-extent" : "whole-image")
        + " layers, " + (state.range(2) == AllImages ? "all images" : "tutorial pages"));
}
BENCHMARK(BM_RecipeRender)
    ->ArgNames({ "whole_image_layers", "scale", "tutorial_only" })
    ->ArgsProduct({ { 0, 1 }, { 1, 2 }, { AllImages, TutorialPages } })
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
