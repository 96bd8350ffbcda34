#pragma once

#include <memory>
#include <optional>
#include <set>
#include <vector>

class CALayer;

// When the only change since the screen was last drawn is the content of some
// layers (setNeedsDisplay: nothing moved, nothing was added or removed,
// nothing animates), those layers; nothing otherwise. The renderer clears
// the record with CALayer::clearScreenDirty.
std::optional<std::vector<std::shared_ptr<CALayer>>> CALayerOnlyRedisplayedLayers();

// Every layer that holds or has held animations (hasAnimations() says which
// still do).
const std::set<CALayer*>& CALayerAnimatedLayers();
