#include "korvane/diarizer/offline/clustering/SpeakerCountConstraints.h"

#include <algorithm>
#include <string>

#include "korvane/shared/AppLogger.h"

namespace korvane {

namespace {

const AppLogger& logger() {
    static const AppLogger shared("SpeakerCountConstraints");
    return shared;
}

int bound(int value, int numEmbeddings) {
    value = std::min(value, numEmbeddings);
    return value < 2 ? 1 : value;
}

}  // namespace

SpeakerCountConstraints SpeakerCountConstraints::resolve(int numEmbeddings, std::optional<int> numSpeakers, std::optional<int> minSpeakers,
                                                         std::optional<int> maxSpeakers) {
    const int upper = bound(numSpeakers.value_or(maxSpeakers.value_or(numEmbeddings)), numEmbeddings);
    int lower = bound(numSpeakers.value_or(minSpeakers.value_or(1)), numEmbeddings);
    if (upper < lower) {
        logger().warning("minSpeakers (" + std::to_string(lower) + ") > maxSpeakers (" + std::to_string(upper) +
                         "); clamping minSpeakers to " + std::to_string(upper));
        lower = upper;
    }
    SpeakerCountConstraints result{lower == upper ? std::optional<int>(lower) : numSpeakers, lower, upper};
    logger().debug("Resolved constraints: numSpeakers=" + (result.numSpeakers ? std::to_string(*result.numSpeakers) : std::string("nil")) +
                   ", min=" + std::to_string(lower) + ", max=" + std::to_string(upper));
    return result;
}

}  // namespace korvane
