#pragma once

#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// The errors of the multilingual grapheme-to-phoneme model.
class MultilingualG2PError : public platform::Error {
public:
    enum class Kind { modelLoadFailed, encoderPredictionFailed, decoderPredictionFailed };

    static MultilingualG2PError modelLoadFailed(const std::string& detail);
    static MultilingualG2PError encoderPredictionFailed();
    static MultilingualG2PError decoderPredictionFailed();

    Kind kind() const { return kind_; }
    // The detail of modelLoadFailed; empty otherwise.
    const std::string& detail() const { return detail_; }

private:
    MultilingualG2PError(Kind kind, std::string description, std::string detail = {})
        : Error(std::move(description)), kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

}  // namespace korvane
