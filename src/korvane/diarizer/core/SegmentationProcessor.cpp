#include "korvane/diarizer/core/SegmentationProcessor.h"

#include <algorithm>
#include <array>

#include "korvane/diarizer/core/DiarizerError.h"
#include "korvane/shared/MultiArray+Helpers.h"
#include "korvane/shared/ZeroCopyDiarizerFeatureProvider.h"
#include "platform/ml/Model.h"

namespace korvane {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

constexpr std::size_t powersetClasses = 7;
constexpr std::size_t localSpeakers = 3;

// Class index to the speakers it stands for.
constexpr std::array<std::array<bool, localSpeakers>, powersetClasses> powerset = {{
    {false, false, false},
    {true, false, false},
    {false, true, false},
    {false, false, true},
    {true, true, false},
    {true, false, true},
    {false, true, true},
}};

std::string describeShape(const MultiArray::Shape& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

// Marks the speakers of the row's best class, the lowest on a tie; a row past the table marks none.
void markSpeakers(std::span<const float> row, std::vector<float>& speakers) {
    if (row.empty()) return;
    const auto best = static_cast<std::size_t>(std::max_element(row.begin(), row.end()) - row.begin());
    if (best >= powersetClasses) return;
    for (std::size_t s = 0; s < localSpeakers; ++s) {
        if (powerset[best][s]) speakers[s] = 1.0f;
    }
}

}  // namespace

SegmentationProcessor::SegmentationProcessor() : logger_("Segmentation") {}

SegmentationProcessor::Segments SegmentationProcessor::getSegments(std::span<const float> audioChunk,
                                                                   const platform::ml::Model& segmentationModel,
                                                                   std::size_t chunkSize) const {
    MultiArray audio = memoryOptimizer_.createAlignedArray({1, 1, chunkSize}, MultiArrayDataType::float32);
    memoryOptimizer_.optimizedCopy(audioChunk.first(std::min(chunkSize, audioChunk.size())), audio, 0, true);

    ZeroCopyDiarizerFeatureProvider input({{"audio", audio}});
    prefetchToNeuralEngine(audio);
    auto output = segmentationModel.predict(input);

    auto value = output.featureValue("segments");
    auto scores = value ? value->multiArrayValue() : std::nullopt;
    if (!scores) throw DiarizerError::processingFailed("Missing segments output from segmentation model");
    const auto& shape = scores->shape();
    if (shape.size() != 3 || shape[0] == 0 || shape[1] == 0 || shape[2] != powersetClasses) {
        throw DiarizerError::processingFailed("Unexpected segments output shape " + describeShape(shape));
    }
    const std::size_t frames = shape[1];
    // The scores stay one block, where the model left them when they are dense floats; only the
    // result is nested.
    std::vector<float> copied;
    const float* data = nullptr;
    if (scores->dataType() == MultiArrayDataType::float32 && scores->isContiguous()) {
        data = scores->data<float>();
    } else {
        copied.resize(frames * powersetClasses);
        for (std::size_t i = 0; i < copied.size(); ++i) copied[i] = static_cast<float>(scores->value(i));
        data = copied.data();
    }
    Activity segments(1, std::vector<std::vector<float>>(frames, std::vector<float>(localSpeakers, 0.0f)));
    for (std::size_t f = 0; f < frames; ++f) markSpeakers({data + f * powersetClasses, powersetClasses}, segments[0][f]);
    return {std::move(segments), std::move(output)};
}

SegmentationProcessor::Activity SegmentationProcessor::powersetConversion(const Activity& scores) {
    if (scores.empty()) return {};
    const std::size_t frames = scores.front().size();
    Activity result(scores.size(), std::vector<std::vector<float>>(frames, std::vector<float>(localSpeakers, 0.0f)));
    for (std::size_t b = 0; b < scores.size(); ++b) {
        const std::size_t rows = std::min(frames, scores[b].size());
        for (std::size_t f = 0; f < rows; ++f) markSpeakers(scores[b][f], result[b][f]);
    }
    return result;
}

}  // namespace korvane
