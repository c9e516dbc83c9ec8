#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/MultiArray.h"
#include "platform/sys/Error.h"

namespace platform::ml {
class Model;
}

namespace korvane {

class RnntDecoderError : public platform::Error {
public:
    enum class Kind { missingOutput };

    static RnntDecoderError missingOutput(const std::string& name);

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }

private:
    RnntDecoderError(Kind kind, std::string description, std::string name)
        : Error(std::move(description)), kind_(kind), name_(std::move(name)) {}
    Kind kind_;
    std::string name_;
};

// Greedy RNN-T decoding for the end-of-utterance streaming model. The joint network picks the
// token itself ("token_id"); the prediction network's state and last token carry over from one
// encoder output to the next, so consecutive chunks continue one hypothesis. A chunk ends early
// at the end-of-utterance token. Not thread-safe: one owner uses it from one thread at a time.
class RnntDecoder {
public:
    struct DecodeResult {
        std::vector<int> tokenIds;     // never blank or end of utterance
        std::vector<int> tokenFrames;  // encoder frame of each token, from the first frame of this output
        bool eouDetected = false;
    };

    static constexpr std::int32_t blankId = 1026;
    static constexpr std::int32_t eouId = 1024;
    static constexpr int maxSymbolsPerStep = 2;
    static constexpr std::size_t hiddenSize = 640;
    static constexpr std::size_t layers = 1;

    // Starts from zero state and the blank token.
    RnntDecoder(std::shared_ptr<const platform::ml::Model> decoderModel, std::shared_ptr<const platform::ml::Model> jointModel);

    void resetState();

    // Decodes frames skipFrames ... min(T, validOutLen) − 1 of `encoderOutput` [1, H, T] (32-bit
    // floats, read through its strides). `timeOffset` does not change the result. Throws
    // RnntDecoderError for a missing output, ASRError.processingFailed for an encoder or
    // prediction output that cannot be read, and model errors unchanged; tokens emitted before
    // an error are lost but their state updates stay.
    DecodeResult decodeWithEOU(const platform::ml::MultiArray& encoderOutput, int timeOffset = 0, int skipFrames = 0,
                               std::optional<int> validOutLen = std::nullopt);

private:
    static platform::ml::MultiArray extractEncoderStep(const platform::ml::MultiArray& encoderOutput, std::size_t timeIndex);
    platform::ml::DictionaryFeatureProvider prepareDecoderInput(std::int32_t lastToken, const platform::ml::MultiArray& h,
                                                                const platform::ml::MultiArray& c) const;
    static platform::ml::MultiArray sliceDecoderStep(const platform::ml::MultiArray& decoderOutput);

    std::shared_ptr<const platform::ml::Model> decoderModel_;
    std::shared_ptr<const platform::ml::Model> jointModel_;
    platform::ml::MultiArray hState_;
    platform::ml::MultiArray cState_;
    std::int32_t lastToken_ = blankId;
};

}  // namespace korvane
