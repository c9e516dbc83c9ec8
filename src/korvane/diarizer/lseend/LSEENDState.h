#pragma once

#include "platform/ml/MultiArray.h"

namespace korvane {

struct LSEENDMetadata;

// The recurrent state of the LS-EEND step model: six float32 arrays on aligned (possibly padded)
// storage. A state in use is live model memory, written in place by every step, so it is
// move-only: copy() makes the one kind of copy there is, a deep one.
struct LSEENDState {
    platform::ml::MultiArray encRetKv;      // [encNLayers, 1, nHeads, headDim, headDim]
    platform::ml::MultiArray encRetScale;   // [encNLayers, 1]
    platform::ml::MultiArray encConvCache;  // [encNLayers, 1, convKernelSize, nUnits]
    platform::ml::MultiArray cnnWindow;     // [1, nUnits, 2 × convDelay]
    platform::ml::MultiArray decRetKv;      // [decNLayers, maxNspks, nHeads, headDim, headDim]
    platform::ml::MultiArray decRetScale;   // [decNLayers, 1]

    // Zeroed arrays shaped by the metadata. Throws ANEMemoryUtils::ANEMemoryError when one cannot
    // be allocated.
    explicit LSEENDState(const LSEENDMetadata& metadata);
    // Adopts the six arrays as they are.
    LSEENDState(platform::ml::MultiArray encRetKv, platform::ml::MultiArray encRetScale, platform::ml::MultiArray encConvCache,
                platform::ml::MultiArray cnnWindow, platform::ml::MultiArray decRetKv, platform::ml::MultiArray decRetScale);

    LSEENDState(LSEENDState&&) = default;
    LSEENDState& operator=(LSEENDState&&) = default;
    LSEENDState(const LSEENDState&) = delete;
    LSEENDState& operator=(const LSEENDState&) = delete;

    // New aligned arrays holding this state's values.
    LSEENDState copy() const;
    // Writes this state's values into the target's own arrays (same shapes).
    void copy(LSEENDState& target) const;
    // Every element of every array to 0.
    void reset();
};

}  // namespace korvane
