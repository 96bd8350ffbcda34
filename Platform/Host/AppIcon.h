#pragma once

#include "Platform/Render/Bitmap.h"

#include <memory>

// The application's icon: the bundle image "zumi-icon", drawn from its
// recipe for the window and, at build time, for the desktop's launcher.
namespace AppIcon {

inline constexpr const char* kImageName = "zumi-icon";

// The icon drawn `pixels` wide and high; nullptr when the bundle has no such
// recipe or it is not square.
std::shared_ptr<Bitmap> render(int pixels);

} // namespace AppIcon
