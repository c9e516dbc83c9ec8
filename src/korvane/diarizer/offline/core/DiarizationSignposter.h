#pragma once

#include "platform/log/Signposter.h"

namespace korvane {

// The signposter that brackets the offline diarization stages.
inline platform::log::Signposter diarizationSignposter() {
    return {"com.korvane.diarization", platform::log::Signposter::pointsOfInterest};
}

}  // namespace korvane
