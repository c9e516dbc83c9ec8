#pragma once

#include <optional>

#include "platform/ml/FeatureProvider.h"
#include "platform/ml/MultiArray.h"

namespace korvane {

// The prediction network's recurrent state for one audio stream, owned by the caller and handed
// to every decode call. The two arrays are shared by every copy of a state: the decoder writes
// the network's new state straight into them.
struct TdtDecoderState {
    platform::ml::MultiArray hiddenState;  // float32 [layers, 1, 640]
    platform::ml::MultiArray cellState;    // same type and shape
    std::optional<int> lastToken;          // last non-blank token the network consumed
    // The network's output for lastToken (or the start symbol); none: compute it again first.
    std::optional<platform::ml::MultiArray> predictorOutput;
    // How many frames the previous chunk's last step went past that chunk's end.
    std::optional<int> timeJump;

    // Zeroed aligned arrays; throws the allocation error.
    explicit TdtDecoderState(int decoderLayers);
    // The same for callers that cannot recover: a failure is logged as a fault before it is thrown.
    static TdtDecoderState make(int decoderLayers);

    // Zeroes both arrays in place (every copy sees it) and clears the optional fields.
    void reset();
    // Takes "h_out" and "c_out" from the network's output; a missing one leaves its field as it was.
    void update(const platform::ml::FeatureProvider& output);
};

}  // namespace korvane
