#include "korvane/tts/magpie/pipeline/synthesize/MagpieNanocodec.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "korvane/tts/magpie/MagpieConstants.h"
#include "korvane/tts/magpie/MagpieError.h"

namespace korvane {

namespace ml = platform::ml;

namespace {

// The real codec decodes 256 frames at a time; each window is an input and 1024 samples a frame.
constexpr std::int64_t maximumWindow = 4096;

// A codec without a model cannot decode; refused before its description is read.
const ml::Model& present(const std::shared_ptr<const ml::Model>& model) {
    if (!model) throw MagpieError::notInitialized();
    return *model;
}

std::int64_t declaredWindow(const ml::Model& model) {
    const ml::FeatureDescription* tokens = model.description().input("tokens");
    if (tokens && tokens->multiArrayConstraint) {
        const auto& shape = tokens->multiArrayConstraint->shape;
        if (shape.size() >= 3 && shape[2] && *shape[2] >= 1) {
            if (*shape[2] > static_cast<std::size_t>(maximumWindow))
                throw MagpieError::corruptedModel(std::string(MagpieConstants::Files::nanocodecDecoder),
                                                  "its \"tokens\" input declares a window of " + std::to_string(*shape[2]) +
                                                      " frames, above the limit of " + std::to_string(maximumWindow));
            return static_cast<std::int64_t>(*shape[2]);
        }
    }
    return MagpieConstants::maxNanocodecFrames;
}

}  // namespace

MagpieNanocodec::MagpieNanocodec(std::shared_ptr<const ml::Model> model, std::int64_t numCodebooks, std::int64_t samplesPerFrame)
    : model_(std::move(model)),
      numCodebooks_(numCodebooks),
      tIn_(declaredWindow(present(model_))),
      stride_(tIn_ <= 255 ? std::max<std::int64_t>(tIn_ - 16, 1) : tIn_),
      samplesPerFrame_(samplesPerFrame) {}

std::vector<float> MagpieNanocodec::decode(const std::vector<std::vector<std::int32_t>>& frames) const {
    if (frames.size() != static_cast<std::size_t>(numCodebooks_) || frames.empty() || samplesPerFrame_ < 0 ||
        std::any_of(frames.begin(), frames.end(), [&](const auto& list) { return list.size() != frames[0].size(); })) {
        throw std::invalid_argument("codec frames must be " + std::to_string(numCodebooks_) + " lists of one length");
    }
    const auto T = static_cast<std::int64_t>(frames[0].size());
    if (T == 0) return {};
    const auto perFrame = static_cast<std::size_t>(samplesPerFrame_);
    std::vector<float> output(static_cast<std::size_t>(T) * perFrame, 0.0f);
    const auto window = static_cast<std::size_t>(tIn_);
    ml::MultiArray tokens({1, static_cast<std::size_t>(numCodebooks_), window}, ml::MultiArrayDataType::int32);
    auto* slots = tokens.data<std::int32_t>();
    const std::int64_t overlapFrames = overlap();
    for (std::int64_t h = 0; h < T; h += stride_) {
        const std::int64_t start = h - overlapFrames;
        // Positions before the first frame repeat it, positions after the last repeat that one.
        for (std::size_t c = 0; c < frames.size(); ++c) {
            for (std::size_t j = 0; j < window; ++j) {
                const std::int64_t t = std::clamp<std::int64_t>(start + static_cast<std::int64_t>(j), 0, T - 1);
                slots[c * window + j] = frames[c][static_cast<std::size_t>(t)];
            }
        }
        const auto result = model_->predict(ml::DictionaryFeatureProvider({{"tokens", tokens}}));
        const auto audio = result.featureValue("audio");
        const auto samples = audio ? audio->multiArrayValue() : std::nullopt;
        if (!samples) throw MagpieError::inferenceFailed("nanocodec", "missing 'audio' output key");
        const auto skip = static_cast<std::int64_t>(overlapFrames * samplesPerFrame_);
        const auto destination = h * samplesPerFrame_;
        const std::int64_t n =
            std::min({static_cast<std::int64_t>(samples->count()) - skip, T * samplesPerFrame_ - destination, stride_ * samplesPerFrame_});
        if (n <= 0) continue;
        float* out = output.data() + destination;
        if (samples->dataType() == ml::MultiArrayDataType::float32 && samples->isContiguous()) {
            std::memcpy(out, samples->data<const float>() + skip, static_cast<std::size_t>(n) * sizeof(float));
        } else {
            // Another layout or type is read value by value in logical order.
            for (std::int64_t i = 0; i < n; ++i) out[i] = static_cast<float>(samples->value(static_cast<std::size_t>(skip + i)));
        }
    }
    return output;
}

}  // namespace korvane
