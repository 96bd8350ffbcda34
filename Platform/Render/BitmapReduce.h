#pragma once

#include "Platform/Render/Bitmap.h"

#include <memory>

// Half the pixels each way (a last odd row or column dropped), each the mean
// of the four it stands for, at the same scale; nullptr when a side would be
// empty. A quick first step of a large reduction, which filtering in one go
// makes slow.
std::shared_ptr<Bitmap> BitmapHalfSize(const Bitmap& bitmap);
