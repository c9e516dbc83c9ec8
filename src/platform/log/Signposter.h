#pragma once

#include <string>
#include <utility>

#include "platform/log/Log.h"

namespace platform::log {

// The platform's signposter: a subsystem and a category that intervals are logged under.
struct Signposter {
    // The category of intervals meant for profiling tools.
    static constexpr const char* pointsOfInterest = "PointsOfInterest";

    std::string subsystem;
    std::string category = pointsOfInterest;

    // An interval that ends when the returned value goes out of scope.
    SignpostInterval beginInterval(std::string name) const { return SignpostInterval(subsystem, std::move(name)); }
};

}  // namespace platform::log
