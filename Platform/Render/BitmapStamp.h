#pragma once

#include <cstdint>

class Bitmap;

// A number that differs between bitmaps and changes whenever a bitmap's
// pixels may have changed (a drawing context made on it, markDirty). A
// caller that drew the last frame into a bitmap can tell from it that the
// pixels are still the ones it left.
std::uint64_t BitmapContentStamp(const Bitmap& bitmap);
// Called by whatever is about to draw into a bitmap.
void BitmapNoteDrawing(const Bitmap& bitmap);
