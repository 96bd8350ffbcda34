#pragma once

// Internal to the Render module: the one Pango context every layout is made
// in, and font descriptions built the same way for measuring and drawing.

#include "Platform/Render/Fonts.h"

#include <pango/pango.h>

PangoContext* renderPangoContext();
PangoFontDescription* newPangoFontDescription(const FontSpec& font);
