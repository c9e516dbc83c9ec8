#pragma once

#include <optional>

namespace korvane {

// Consistent bounds on the number of speakers: 1 <= minSpeakers <= maxSpeakers, and numSpeakers
// present exactly when the two meet.
struct SpeakerCountConstraints {
    std::optional<int> numSpeakers;
    int minSpeakers = 1;
    int maxSpeakers = 1;

    // The configured counts clamped to 1 ... numEmbeddings (an exact count wins over the bounds); a
    // lower bound above the upper one is lowered to it, with a warning. Never fails.
    static SpeakerCountConstraints resolve(int numEmbeddings, std::optional<int> numSpeakers, std::optional<int> minSpeakers,
                                           std::optional<int> maxSpeakers);

    bool operator==(const SpeakerCountConstraints&) const = default;
};

}  // namespace korvane
