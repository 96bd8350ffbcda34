#pragma once

// The bundle's images are drawn from recipes: JSON files in Resources/images,
// each holding
//
//   { "templates": { "<template>": { "size": [w, h], "ops": [ ... ] } },
//     "images":    { "<name>": { "size": [w, h], "ops": [ ... ] },
//                    "<name>": { "template": "<template>", "vars": { ... } } } }
//
// Sizes and coordinates are in points. A string value "$key" anywhere in a
// template stands for vars["key"]; a template may give default "vars" of its
// own. Templates are shared by every file, and a template's or an image's
// name is defined in one file only: the loader refuses a second definition
// (std::runtime_error naming both files) instead of letting either win.
//
// Ops, drawn in order:
//   shapes: {"rect": [x, y, w, h], "radius": r | [tl, tr, br, bl]}, {"ellipse": [x, y, w, h]},
//           {"circle": [cx, cy, r]}, {"line": [x1, y1, x2, y2]}, {"polygon": [[x, y], ...]},
//           {"path": "M x y L x y H x V y C x1 y1 x2 y2 x y Q x1 y1 x y Z"} (lower case: relative)
//           each with "fill": paint and/or "stroke": colour, "width", "cap" (butt|round|square),
//           "join" (miter|round|bevel), "dash": [on, off, ...]
//   paint:  "#rgb" | "#rrggbb" | "#rrggbbaa" | {"linear": [x0, y0, x1, y1], "stops": [[0, "#..."], ...]}
//           | {"radial": [cx, cy, r0, r1], "stops": [...]}
//   text:   {"text": "A", "font": "<PostScript or family name>", "size": 12, "weight": "bold",
//            "italic": true, "color": "#fff", "rect": [x, y, w, h], "align": "left|center|right",
//            "valign": "top|center|bottom", "shadow": {"color": "#000", "offset": [0, -1]}}
//   group:  {"group": [ops], "alpha": 0.5, "translate": [dx, dy], "scale": [sx, sy],
//            "rotate": degrees, "clip": <shape op>}
//   reuse:  {"use": "<template>", "vars": { ... }} draws that template's ops here.

#include "Platform/Render/Bitmap.h"

#include <memory>
#include <string>
#include <vector>

namespace ImageRecipes {

// The bundle's image names.
std::vector<std::string> names();
// The image names the recipe files of `folder` define, read as the bundle's
// are; throws std::runtime_error when two files define one name.
std::vector<std::string> namesInFolder(const std::string& folder);
// nullptr for an unknown name; a recipe that cannot be drawn reports why on
// standard error and gives nullptr too. A recipe is drawn once per scale and
// kept in the cache folder (see cacheDirectory()), under a key made of its
// content (with every template it may reach), the scale and the drawing
// code's version: later calls, in this process or the next, read the pixels
// back instead of drawing again.
std::shared_ptr<Bitmap> render(const std::string& name, double scale);
// How large the layer of a "group" is: only as large as what the group
// draws, or as large as the image (as the recipes were first drawn, kept to
// compare against; the pixels are the same, the cost is not).
enum class GroupLayers { Drawn, WholeImage };
// Draws the recipe without looking at or writing to the cache.
std::shared_ptr<Bitmap> renderUncached(
    const std::string& name, double scale, GroupLayers layers = GroupLayers::Drawn);
// Only what the cache holds for the recipe at that scale; nullptr when it
// holds nothing (or nothing readable) under the recipe's current key.
std::shared_ptr<Bitmap> cachedBitmap(const std::string& name, double scale);
// $XDG_CACHE_HOME/zumi/images, else ~/.cache/zumi/images; empty when neither
// can be named (no cache then).
std::string cacheDirectory();

} // namespace ImageRecipes
