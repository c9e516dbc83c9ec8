#pragma once

#include <vector>

namespace korvane {

// Tuning of the token-and-duration decoder.
struct TdtConfig {
    bool includeTokenDuration = true;  // carried for callers; the decoder does not read it
    int maxSymbolsPerStep = 10;        // tokens emitted while staying on one frame
    std::vector<int> durationBins{0, 1, 2, 3, 4};  // frame advance per duration class
    int blankId = 8192;                // also the start symbol of the prediction network
    int boundarySearchFrames = 20;     // reach of the duplicate search at chunk seams
    int maxTokensPerChunk = 150;
    int consecutiveBlankLimit = 5;     // blanks in a row that end the flush after the last chunk

    static TdtConfig defaultConfig() { return TdtConfig{}; }

    bool operator==(const TdtConfig&) const = default;
};

}  // namespace korvane
