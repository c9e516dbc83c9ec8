#pragma once

#include <string_view>

#include "velto/core/OverlayVariant.h"

namespace velto {

// The name and the one-sentence description of each look of the recording
// indicator, as the indicator tiles and the developer pane show them.
std::string_view variantTitle(OverlayVariant variant);
std::string_view variantDescription(OverlayVariant variant);

}  // namespace velto
