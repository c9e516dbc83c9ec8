#include "korvane/asr/parakeet/tdt/decoder/TdtDurationMapping.h"

#include <string>

#include "korvane/asr/parakeet/ASRError.h"

namespace korvane::TdtDurationMapping {

int mapDurationBin(int binIndex, const std::vector<int>& durationBins) {
    if (binIndex < 0 || static_cast<std::size_t>(binIndex) >= durationBins.size()) {
        throw ASRError::processingFailed("Duration bin index out of range: " + std::to_string(binIndex));
    }
    return durationBins[static_cast<std::size_t>(binIndex)];
}

}  // namespace korvane::TdtDurationMapping
