#pragma once

#include <chrono>
#include <functional>

namespace velto {

// The current time, injectable so tests control the timestamps the stores write.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

inline WallClock systemWallClock() {
    return [] { return std::chrono::system_clock::now(); };
}

}  // namespace velto
