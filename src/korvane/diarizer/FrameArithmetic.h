#pragma once

#include <cstdint>
#include <limits>

#include "korvane/diarizer/DiarizerTimelineError.h"

// Frame indices are 64-bit and partly come from callers (chunk counts, snapshots, pad values):
// sums and differences are formed in 128 bits and only narrowed, checked, where they are stored.
namespace korvane::frames {

__extension__ typedef __int128 Wide;

inline Wide wide(std::int64_t value) {
    return value;
}

inline std::int64_t narrow(Wide value) {
    if (value < wide(std::numeric_limits<std::int64_t>::min()) || value > wide(std::numeric_limits<std::int64_t>::max())) {
        throw DiarizerTimelineError::frameOverflow();
    }
    return static_cast<std::int64_t>(value);
}

// seconds / frameDurationSeconds in single precision, rounded half away from zero. Refused
// unless the frame duration is positive and finite and the result fits 64 bits.
std::int64_t fromSeconds(float seconds, float frameDurationSeconds);

}  // namespace korvane::frames
