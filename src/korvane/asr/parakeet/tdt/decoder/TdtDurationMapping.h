#pragma once

#include <vector>

namespace korvane::TdtDurationMapping {

// The frame advance of a duration class; ASRError::processingFailed for a class outside the table.
int mapDurationBin(int binIndex, const std::vector<int>& durationBins);

}  // namespace korvane::TdtDurationMapping
