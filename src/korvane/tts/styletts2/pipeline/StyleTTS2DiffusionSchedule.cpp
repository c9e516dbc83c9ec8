#include "korvane/tts/styletts2/pipeline/StyleTTS2DiffusionSchedule.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace korvane::StyleTTS2DiffusionSchedule {

std::vector<double> karrasSigmas(std::int64_t numSteps, double sigmaMin, double sigmaMax, double rho) {
    if (numSteps < 2 || numSteps > std::numeric_limits<std::int32_t>::max())
        throw std::invalid_argument("karrasSigmas: numSteps " + std::to_string(numSteps) + " is not between 2 and 2^31 - 1");
    const double invRho = 1.0 / rho;
    const double maxInv = std::pow(sigmaMax, invRho);
    const double minInv = std::pow(sigmaMin, invRho);
    std::vector<double> sigmas;
    sigmas.reserve(static_cast<std::size_t>(numSteps) + 1);
    for (std::int64_t i = 0; i < numSteps; ++i) {
        const double frac = static_cast<double>(i) / static_cast<double>(numSteps - 1);
        sigmas.push_back(std::pow(maxInv + frac * (minInv - maxInv), rho));
    }
    sigmas.push_back(0.0);
    return sigmas;
}

}  // namespace korvane::StyleTTS2DiffusionSchedule
