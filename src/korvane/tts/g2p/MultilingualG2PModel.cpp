#include "korvane/tts/g2p/MultilingualG2PModel.h"

#include "korvane/ModelNames.h"
#include "korvane/shared/StringUtils.h"
#include "korvane/shared/TextTrimming.h"
#include "korvane/tts/g2p/G2PDecoding.h"
#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/Model.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace fs = std::filesystem;

MultilingualG2PModel& MultilingualG2PModel::shared() {
    static MultilingualG2PModel instance;
    return instance;
}

MultilingualG2PModel::MultilingualG2PModel(ModelLoader loader)
    : loader_(loader ? std::move(loader) : ModelLoader(&platform::ml::Model::load)) {}

MultilingualG2PModel::~MultilingualG2PModel() = default;

void MultilingualG2PModel::ensureModelsAvailable() {
    std::lock_guard lock(mutex_);
    loadLocked();
}

void MultilingualG2PModel::loadLocked() {
    if (encoder_ && decoder_) return;
    const fs::path folder = G2PDecoding::modelsFolder();
    const fs::path encoderPath = folder / ModelNames::MultilingualG2P::encoderFile;
    const fs::path decoderPath = folder / ModelNames::MultilingualG2P::decoderFile;
    for (const auto& path : {encoderPath, decoderPath}) {
        if (!G2PDecoding::exists(path)) {
            throw MultilingualG2PError::modelLoadFailed(path.filename().string() + " not found at " + path.string());
        }
    }
    platform::ml::ModelConfiguration configuration;
    configuration.computeUnits = platform::ml::ComputeUnits::cpuOnly;
    encoder_ = loader_(encoderPath, configuration);
    decoder_ = loader_(decoderPath, configuration);
    logger_.info("Loaded multilingual G2P CoreML models from " + folder.string());
}

std::optional<std::vector<std::string>> MultilingualG2PModel::phonemize(std::string_view word, MultilingualG2PLanguage language) {
    std::lock_guard lock(mutex_);
    try {
        loadLocked();
    } catch (const std::exception&) {
        if (!G2PDecoding::runningInCI()) throw;
        logger_.warning("Multilingual G2P unavailable in CI, returning nil for word: " + StringUtils::leadingCharacters(word));
        return std::nullopt;
    }
    if (!encoder_ || !decoder_) return std::nullopt;

    const std::string text = prefix(language) + std::string(word);
    std::vector<std::int32_t> ids;
    ids.reserve(text.size());
    for (unsigned char byte : text) ids.push_back(static_cast<std::int32_t>(byte) + byteOffset);
    const auto inputIds = G2PDecoding::int32Row(ids);
    const auto attentionMask = G2PDecoding::int32Row(std::vector<std::int32_t>(ids.size(), 1));
    const platform::ml::DictionaryFeatureProvider encoderInput({{"input_ids", inputIds}, {"attention_mask", attentionMask}});
    const auto hiddenState = G2PDecoding::predictOutput(*encoder_, encoderInput, "last_hidden_state", logger_);
    if (!hiddenState) throw MultilingualG2PError::encoderPredictionFailed();

    std::vector<std::int32_t> decoderIds{padTokenId};
    for (int step = 0; step < maxDecodeSteps; ++step) {
        const platform::ml::DictionaryFeatureProvider decoderInput({
            {"decoder_input_ids", G2PDecoding::int32Row(decoderIds)},
            {"encoder_hidden_states", *hiddenState},
            {"encoder_attention_mask", attentionMask},
        });
        const auto logits = G2PDecoding::predictOutput(*decoder_, decoderInput, "logits", logger_);
        if (!logits) throw MultilingualG2PError::decoderPredictionFailed();
        const auto token = G2PDecoding::greedyToken(*logits, decoderIds.size() - 1);
        if (!token) throw MultilingualG2PError::decoderPredictionFailed();
        if (*token == eosTokenId) break;
        decoderIds.push_back(*token);
    }

    std::string bytes;
    for (std::size_t i = 1; i < decoderIds.size(); ++i) {
        const std::int32_t value = decoderIds[i] - byteOffset;
        if (value >= 0 && value <= 255) bytes.push_back(static_cast<char>(value));
    }
    if (bytes.empty() || !platform::text::isValidUtf8(bytes)) return std::nullopt;

    std::vector<std::string> phonemes;
    for (auto& character : platform::text::graphemeClusters(bytes)) {
        if (!TextTrimming::trimmingWhitespace(character).empty()) phonemes.push_back(std::move(character));
    }
    return phonemes;
}

}  // namespace korvane
