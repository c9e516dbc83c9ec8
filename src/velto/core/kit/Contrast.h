#pragma once

#include "velto/core/kit/Rgba.h"

namespace velto::kit {

// The relative luminance of an opaque sRGB colour (0 black ... 1 white), as
// the usual contrast guidelines define it.
double relativeLuminance(Rgba color);
// How far two opaque colours stand apart: 1 (the same) to 21 (black on white).
double contrastRatio(Rgba a, Rgba b);

}  // namespace velto::kit
