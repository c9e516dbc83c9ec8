#pragma once

#include <variant>

#include "velto/core/kit/LinearGradient.h"
#include "velto/core/kit/Rgba.h"

namespace velto {

// What a shape is filled with: a solid colour or a gradient over its bounds.
using Fill = std::variant<Rgba, LinearGradient>;

}  // namespace velto
