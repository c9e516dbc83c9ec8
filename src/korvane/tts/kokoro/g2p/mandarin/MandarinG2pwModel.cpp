#include "korvane/tts/kokoro/g2p/mandarin/MandarinG2pwModel.h"

#include <cmath>
#include <limits>
#include <span>

#include "korvane/tts/kokoro/KokoroAneConstants.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "platform/ml/Model.h"
#include "platform/ml/MultiArray.h"

namespace korvane {

namespace {

std::string shapeText(const platform::ml::MultiArray::Shape& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i > 0 ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

platform::ml::MultiArray makeInt32Array(std::span<const std::int32_t> values, const platform::ml::MultiArray::Shape& shape) {
    std::size_t expected = 1;
    for (std::size_t dimension : shape) expected *= dimension;
    if (expected != values.size()) {
        throw MandarinG2pwModel::InferenceError::shapeMismatch("expected " + std::to_string(expected) + " elements for shape " +
                                                               shapeText(shape) + ", got " + std::to_string(values.size()));
    }
    platform::ml::MultiArray array(shape, platform::ml::MultiArrayDataType::int32);
    std::copy(values.begin(), values.end(), array.data<std::int32_t>());
    return array;
}

}  // namespace

MandarinG2pwModel::InferenceError::InferenceError(Kind kind, std::string detail, std::string description)
    : Error(std::move(description)), kind_(kind), detail_(std::move(detail)) {}

MandarinG2pwModel::InferenceError MandarinG2pwModel::InferenceError::missingOutput(const std::string& name) {
    return InferenceError(Kind::missingOutput, name, "g2pW model output '" + name + "' is missing");
}

MandarinG2pwModel::InferenceError MandarinG2pwModel::InferenceError::shapeMismatch(const std::string& detail) {
    return InferenceError(Kind::shapeMismatch, detail, "g2pW shape mismatch: " + detail);
}

MandarinG2pwModel::MandarinG2pwModel(std::shared_ptr<platform::ml::Model> model, MandarinBertTokenizer tokenizer,
                                     MandarinPolyphoneCatalog catalog, std::int64_t maxLength)
    : model_(std::move(model)), tokenizer_(std::move(tokenizer)), catalog_(std::move(catalog)), maxLength_(maxLength) {
    // Every disambiguation runs the model.
    if (!model_) throw KokoroAneError::modelNotLoaded(std::string(KokoroAneConstants::g2pwModelBundle));
}

MandarinG2pwModel::~MandarinG2pwModel() = default;

std::unordered_map<std::int64_t, std::string> MandarinG2pwModel::disambiguate(const std::vector<std::string>& chars,
                                                                              const std::vector<std::int64_t>& targets) {
    std::unordered_map<std::int64_t, std::string> chosen;
    if (targets.empty()) return chosen;
    std::lock_guard lock(mutex_);
    const auto encoded = tokenizer_.encode(chars, maxLength_);
    const auto& labels = catalog_.labels();
    for (std::int64_t position : targets) {
        if (position < 0 || position >= static_cast<std::int64_t>(chars.size()) ||
            position >= static_cast<std::int64_t>(encoded.tokenPositionForChar.size()))
            continue;
        const auto candidates = catalog_.candidates(chars[static_cast<std::size_t>(position)]);
        if (!candidates || candidates->empty()) continue;
        const auto tokenPosition = encoded.tokenPositionForChar[static_cast<std::size_t>(position)];
        const auto scores = runOne(encoded, static_cast<std::int32_t>(tokenPosition));

        std::int64_t best = candidates->front();
        float bestScore = -std::numeric_limits<float>::infinity();
        for (std::int64_t candidate : *candidates) {
            if (candidate < 0 || candidate >= static_cast<std::int64_t>(scores.size())) continue;
            // NaN compares false, so it never wins.
            if (const float score = scores[static_cast<std::size_t>(candidate)]; score > bestScore) {
                best = candidate;
                bestScore = score;
            }
        }
        if (best >= 0 && best < static_cast<std::int64_t>(labels.size())) chosen[position] = labels[static_cast<std::size_t>(best)];
    }
    return chosen;
}

std::vector<float> MandarinG2pwModel::runOne(const MandarinBertTokenizer::Encoded& encoded, std::int32_t targetPosition) const {
    const platform::ml::MultiArray::Shape shape = {1, encoded.inputIds.size()};
    std::map<std::string, platform::ml::FeatureValue> inputs;
    inputs.emplace("input_ids", makeInt32Array(encoded.inputIds, shape));
    inputs.emplace("attention_mask", makeInt32Array(encoded.attentionMask, shape));
    inputs.emplace("token_type_ids", makeInt32Array(encoded.tokenTypeIds, shape));
    inputs.emplace("target_position", makeInt32Array(std::span<const std::int32_t>(&targetPosition, 1), {1}));
    const auto outputs = model_->predict(platform::ml::DictionaryFeatureProvider(std::move(inputs)));
    const auto logits = outputs.featureValue("logits");
    const auto array = logits ? logits->multiArrayValue() : std::nullopt;
    if (!array) throw InferenceError::missingOutput("logits");
    return flatten(*array);
}

std::vector<float> MandarinG2pwModel::flatten(const platform::ml::MultiArray& array) {
    std::vector<float> values(array.count());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(array.value(i));
    return values;
}

}  // namespace korvane
