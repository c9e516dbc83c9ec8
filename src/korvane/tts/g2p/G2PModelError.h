#pragma once

#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// The errors of the English grapheme-to-phoneme model.
class G2PModelError : public platform::Error {
public:
    enum class Kind { vocabLoadFailed, modelLoadFailed, encoderPredictionFailed, decoderPredictionFailed };

    static G2PModelError vocabLoadFailed(const std::string& detail);
    static G2PModelError modelLoadFailed(const std::string& detail);
    static G2PModelError encoderPredictionFailed();
    static G2PModelError decoderPredictionFailed();

    Kind kind() const { return kind_; }
    // The detail of the two load failures; empty otherwise.
    const std::string& detail() const { return detail_; }

private:
    G2PModelError(Kind kind, std::string description, std::string detail = {})
        : Error(std::move(description)), kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

}  // namespace korvane
