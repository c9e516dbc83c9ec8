#pragma once

#include <cstdint>
#include <vector>

namespace korvane::StyleTTS2DiffusionSchedule {

// The Karras noise levels: numSteps levels falling from sigmaMax to sigmaMin on a rho-power
// scale, then 0, all in double precision. Throws std::invalid_argument for fewer than 2 steps or
// more than fit in 32 bits.
std::vector<double> karrasSigmas(std::int64_t numSteps, double sigmaMin, double sigmaMax, double rho);

}  // namespace korvane::StyleTTS2DiffusionSchedule
