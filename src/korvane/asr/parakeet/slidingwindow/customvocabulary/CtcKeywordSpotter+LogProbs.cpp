// Frame-level CTC log-probabilities from the two spotting models, one window at a time.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcKeywordSpotter.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/dsp/Reduction.h"
#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/Model.h"

namespace korvane {

namespace {

using platform::ml::DictionaryFeatureProvider;
using platform::ml::FeatureProvider;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;
using Frames = std::vector<std::vector<float>>;

constexpr std::size_t windowSamples = CtcKeywordSpotter::maxModelSamples;
constexpr std::size_t windowStride = CtcKeywordSpotter::maxModelSamples - CtcKeywordSpotter::chunkOverlapSamples;

MultiArray int32Scalar(std::int32_t value) {
    MultiArray array({1}, MultiArrayDataType::int32);
    array.data<std::int32_t>()[0] = value;
    return array;
}

std::int32_t clampedLength(std::size_t dimension) {
    return static_cast<std::int32_t>(std::min<std::size_t>(dimension, std::numeric_limits<std::int32_t>::max()));
}

// The window as the mel model describes its "audio": [1, N] for a two-dimensional constraint,
// else [N]; half precision when declared so. Samples beyond the valid count stay zero.
MultiArray prepareAudioArray(const platform::ml::Model& mel, std::span<const float> samples) {
    bool twoDimensional = false;
    MultiArrayDataType type = MultiArrayDataType::float32;
    if (const auto* input = mel.description().input("audio"); input && input->multiArrayConstraint) {
        twoDimensional = input->multiArrayConstraint->shape.size() == 2;
        if (input->multiArrayConstraint->dataType == MultiArrayDataType::float16) type = MultiArrayDataType::float16;
    }
    MultiArray array(twoDimensional ? MultiArray::Shape{1, windowSamples} : MultiArray::Shape{windowSamples}, type);
    const std::size_t valid = std::min(samples.size(), windowSamples);
    if (type == MultiArrayDataType::float16) {
        platform::dsp::convertFloatToHalf(samples.data(), array.data<platform::dsp::Half>(), valid);
    } else {
        std::memcpy(array.data<float>(), samples.data(), valid * sizeof(float));
    }
    return array;
}

std::optional<MultiArray> multiArrayFeature(const FeatureProvider& provider, const std::string& name) {
    const auto value = provider.featureValue(name);
    return value ? value->multiArrayValue() : std::nullopt;
}

// The mel frame count the encoder is told: the model's "mel_length", else the features' last
// dimension; the frame dimension of a four-dimensional output wins over both.
std::optional<std::int32_t> melLengthOf(const FeatureProvider& melOutput, const MultiArray& features) {
    std::optional<std::int32_t> length;
    if (const auto reported = multiArrayFeature(melOutput, "mel_length"); reported && reported->count() > 0) {
        length = platform::ml::saturatedInt32(reported->value(0));
    } else if (!features.shape().empty()) {
        length = clampedLength(features.shape().back());
    }
    if (features.shape().size() == 4) length = clampedLength(features.shape()[2]);
    return length;
}

DictionaryFeatureProvider makeEncoderInput(const MultiArray& melFeatures, std::optional<std::int32_t> melLength) {
    const auto& shape = melFeatures.shape();
    const std::int32_t length = melLength.value_or(shape.empty() ? 0 : clampedLength(shape.back()));
    if (length < 1) throw ASRError::processingFailed("Invalid mel_length for CTC encoder input");
    MultiArray flag({1, 1, 1, 1}, MultiArrayDataType::float16);
    flag.data<platform::dsp::Half>()[0] = platform::dsp::halfFromFloat(1.0f);
    return DictionaryFeatureProvider({{"melspectrogram_features", melFeatures}, {"mel_length", int32Scalar(length)}, {"input_1", flag}});
}

std::string shapeText(const MultiArray::Shape& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

// Element at storage offset `offset`, whatever the array's element type.
class ElementReader {
public:
    explicit ElementReader(const MultiArray& array) : array_(array), data_(array.dataPointer()) {}

    float operator()(std::size_t offset) const {
        switch (array_.dataType()) {
            case MultiArrayDataType::float32:
                return static_cast<const float*>(data_)[offset];
            case MultiArrayDataType::float16:
                return platform::dsp::floatFromHalf(static_cast<const platform::dsp::Half*>(data_)[offset]);
            case MultiArrayDataType::float64:
                return static_cast<float>(static_cast<const double*>(data_)[offset]);
            case MultiArrayDataType::int32:
                return static_cast<float>(static_cast<const std::int32_t*>(data_)[offset]);
        }
        return 0;
    }

private:
    const MultiArray& array_;
    const void* data_;
};

void logSoftmaxInPlace(std::vector<float>& frame, float temperature) {
    if (frame.empty()) return;
    if (temperature != 1.0f) {
        for (float& x : frame) x /= temperature;
    }
    const float largest = platform::dsp::maximum(frame.data(), frame.size());
    const float logSum = std::log(platform::dsp::sumOfShiftedExponentials(frame.data(), largest, frame.size()));
    for (float& x : frame) x = x - largest - logSum;
}

void normalise(Frames& frames, int blankId, float temperature, float blankBias) {
    for (auto& frame : frames) {
        logSoftmaxInPlace(frame, temperature);
        if (blankBias != 0.0f && blankId >= 0 && static_cast<std::size_t>(blankId) < frame.size()) frame[blankId] -= blankBias;
    }
}

// Frames × classes in logical order, read through the output's own shape and strides: [1, T, V]
// or [1, V, 1, T].
Frames makeLogProbs(const MultiArray& output, int blankId) {
    const auto& shape = output.shape();
    const auto& strides = output.strides();
    std::size_t frameCount = 0, classCount = 0, frameStride = 0, classStride = 0;
    if (shape.size() == 3) {
        frameCount = shape[1], classCount = shape[2], frameStride = strides[1], classStride = strides[2];
    } else if (shape.size() == 4) {
        classCount = shape[1], frameCount = shape[3], classStride = strides[1], frameStride = strides[3];
    } else {
        throw ASRError::processingFailed("Unexpected CTC output rank: " + shapeText(shape));
    }
    // An empty leading dimension holds no element (0, ...) to read.
    if (output.count() == 0) return {};
    const ElementReader read(output);
    Frames frames(frameCount, std::vector<float>(classCount));
    for (std::size_t t = 0; t < frameCount; ++t) {
        for (std::size_t v = 0; v < classCount; ++v) frames[t][v] = read(t * frameStride + v * classStride);
    }
    normalise(frames, blankId, CtcKeywordSpotter::temperature, CtcKeywordSpotter::blankBias);
    return frames;
}

// The leading frames that stand for real samples of a padded window.
std::size_t keptFrames(std::size_t frames, std::size_t valid) {
    if (frames == 0 || valid >= windowSamples) return frames;
    const double samplesPerFrame = static_cast<double>(windowSamples) / static_cast<double>(frames);
    const double validFrames = std::ceil(static_cast<double>(valid) / samplesPerFrame);
    return std::clamp<std::size_t>(static_cast<std::size_t>(validFrames), 1, frames);
}

}  // namespace

std::vector<std::vector<float>> CtcKeywordSpotter::applyLogSoftmax(const std::vector<std::vector<float>>& rawLogits, int blankId,
                                                                   float temperature, float blankBias) {
    Frames frames = rawLogits;
    normalise(frames, blankId, temperature, blankBias);
    return frames;
}

CtcKeywordSpotter::CtcLogProbResult CtcKeywordSpotter::computeWithStagedModels(std::span<const float> audioSamples) const {
    if (!models_.melSpectrogram || !models_.encoder) throw ASRError::processingFailed("CTC models are not loaded");
    const std::size_t valid = std::min(audioSamples.size(), windowSamples);
    const DictionaryFeatureProvider melInput({{"audio", prepareAudioArray(*models_.melSpectrogram, audioSamples)},
                                              {"audio_length", int32Scalar(static_cast<std::int32_t>(valid))}});
    const auto melOutput = models_.melSpectrogram->predict(melInput);
    const auto features = multiArrayFeature(melOutput, "melspectrogram_features");
    if (!features) throw ASRError::processingFailed("Missing melspectrogram_features from CTC MelSpectrogram model");

    const auto encoderOutput = models_.encoder->predict(makeEncoderInput(*features, melLengthOf(melOutput, *features)));
    auto head = multiArrayFeature(encoderOutput, "ctc_head_raw_output");
    if (!head) head = multiArrayFeature(encoderOutput, "ctc_head_output");
    if (!head)
        throw ASRError::processingFailed("Missing CTC head output from encoder model (expected ctc_head_raw_output or ctc_head_output)");

    Frames frames = makeLogProbs(*head, blankId_);
    frames.resize(keptFrames(frames.size(), valid));
    const double frameDuration =
        frames.empty() ? 0.0 : static_cast<double>(valid) / static_cast<double>(frames.size()) / static_cast<double>(sampleRate);
    const int total = static_cast<int>(frames.size());
    return {std::move(frames), frameDuration, total, valid};
}

CtcKeywordSpotter::CtcLogProbResult CtcKeywordSpotter::computeLogProbsChunked(std::span<const float> audioSamples,
                                                                              std::stop_token stop) const {
    const std::size_t total = audioSamples.size();
    std::vector<CtcLogProbResult> windows;
    for (std::size_t start = 0; start < total; start += windowStride) {
        platform::concurrency::throwIfCancelled(stop);
        const std::size_t end = std::min(total, start + windowSamples);
        windows.push_back(computeWithStagedModels(audioSamples.subspan(start, end - start)));
        if (start + windowSamples >= total) break;
    }
    if (windows.empty() || !(windows.front().frameDuration > 0)) return {};

    const double firstDuration = windows.front().frameDuration;
    const double overlapSeconds = static_cast<double>(chunkOverlapSamples) / static_cast<double>(sampleRate);
    // Bounded before the conversion: a frame duration of a hostile model may be tiny.
    const std::size_t overlapFrames = static_cast<std::size_t>(std::min(std::trunc(overlapSeconds / firstDuration), 1e15));
    Frames stitched;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Frames& frames = windows[i].logProbs;
        if (frames.empty()) continue;
        if (i == 0) {
            stitched = std::move(frames);
            continue;
        }
        const std::size_t shared = std::min(stitched.size(), overlapFrames);
        const std::size_t averaged = std::min(shared, frames.size());
        for (std::size_t k = 0; k < averaged; ++k) {
            std::vector<float>& target = stitched[stitched.size() - averaged + k];
            // Windows of one model agree on the class count; should they not, only the shared
            // classes are averaged.
            const std::size_t classes = std::min(target.size(), frames[k].size());
            for (std::size_t v = 0; v < classes; ++v) target[v] = (target[v] + frames[k][v]) * 0.5f;
        }
        if (shared < frames.size()) {
            stitched.insert(stitched.end(), std::make_move_iterator(frames.begin() + static_cast<std::ptrdiff_t>(shared)),
                            std::make_move_iterator(frames.end()));
        }
    }
    const int count = static_cast<int>(stitched.size());
    return {std::move(stitched), firstDuration, count, total};
}

}  // namespace korvane
