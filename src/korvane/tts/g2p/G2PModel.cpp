#include "korvane/tts/g2p/G2PModel.h"

#include "korvane/ModelNames.h"
#include "korvane/shared/StringUtils.h"
#include "korvane/tts/g2p/G2PDecoding.h"
#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/Model.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace fs = std::filesystem;
using platform::ml::MultiArray;

namespace {

constexpr float maskedOut = -10000.0f;

// Row i, column j: maskedOut where j > i, 0 elsewhere; shape [1, n, n].
MultiArray causalMask(std::size_t n) {
    MultiArray mask({1, n, n}, platform::ml::MultiArrayDataType::float32);
    auto* values = mask.data<float>();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) values[i * n + j] = maskedOut;
    return mask;
}

}  // namespace

G2PModel& G2PModel::shared() {
    static G2PModel instance;
    return instance;
}

G2PModel::G2PModel(ModelLoader loader) : loader_(loader ? std::move(loader) : ModelLoader(&platform::ml::Model::load)) {}

G2PModel::~G2PModel() = default;

void G2PModel::ensureModelsAvailable() {
    std::lock_guard lock(mutex_);
    loadLocked();
}

bool G2PModel::isLoadedLocked() const {
    return vocabulary_ && encoder_ && decoder_;
}

void G2PModel::loadLocked() {
    if (isLoadedLocked()) return;
    const fs::path folder = G2PDecoding::modelsFolder();

    auto vocabulary = G2PVocabulary::load(folder / ModelNames::G2P::vocabularyFile);
    bosTokenId_ = vocabulary.bosTokenId.value_or(bosTokenId_);
    eosTokenId_ = vocabulary.eosTokenId.value_or(eosTokenId_);
    unkTokenId_ = vocabulary.unkTokenId.value_or(unkTokenId_);
    vocabulary_ = std::move(vocabulary);
    logger_.info("Loaded G2P vocab (" + std::to_string(vocabulary_->graphemeToId.size()) + " graphemes, " +
                 std::to_string(vocabulary_->idToPhoneme.size()) + " phonemes)");

    const fs::path encoderPath = folder / ModelNames::G2P::encoderFile;
    const fs::path decoderPath = folder / ModelNames::G2P::decoderFile;
    for (const auto& path : {encoderPath, decoderPath}) {
        if (!G2PDecoding::exists(path)) throw G2PModelError::modelLoadFailed(path.filename().string() + " not found at " + path.string());
    }
    platform::ml::ModelConfiguration configuration;
    configuration.computeUnits = platform::ml::ComputeUnits::cpuOnly;
    encoder_ = loader_(encoderPath, configuration);
    decoder_ = loader_(decoderPath, configuration);
    logger_.info("Loaded G2P CoreML models");
}

std::vector<std::int32_t> G2PModel::inputIds(std::string_view word) const {
    std::vector<std::int32_t> ids{bosTokenId_};
    for (const auto& character : platform::text::graphemeClusters(word)) ids.push_back(vocabulary_->id(character).value_or(unkTokenId_));
    ids.push_back(eosTokenId_);
    return ids;
}

std::optional<std::vector<std::string>> G2PModel::phonemize(std::string_view word) {
    std::lock_guard lock(mutex_);
    try {
        loadLocked();
    } catch (const std::exception&) {
        if (!G2PDecoding::runningInCI()) throw;
        logger_.warning("G2P unavailable in CI, returning nil for word: " + StringUtils::leadingCharacters(word));
        return std::nullopt;
    }
    if (!isLoadedLocked()) return std::nullopt;

    // Counted before any id is made, so a long word costs one pass and no memory.
    if (word.size() > maxWordCharacters) {
        if (const auto characters = platform::text::graphemeCount(word); characters > maxWordCharacters) {
            logger_.warning("G2P skips a word of " + std::to_string(characters) + " characters: " + StringUtils::leadingCharacters(word));
            return std::nullopt;
        }
    }
    const auto ids = inputIds(word);
    const platform::ml::DictionaryFeatureProvider encoderInput({{"input_ids", G2PDecoding::int32Row(ids)}});
    const auto hiddenStates = G2PDecoding::predictOutput(*encoder_, encoderInput, "encoder_hidden_states", logger_);
    if (!hiddenStates) throw G2PModelError::encoderPredictionFailed();

    std::vector<std::int32_t> decoded{bosTokenId_};
    for (int step = 0; step < maxDecodeSteps; ++step) {
        const std::size_t n = decoded.size();
        std::vector<std::int32_t> positions(n);
        for (std::size_t i = 0; i < n; ++i) positions[i] = static_cast<std::int32_t>(i + 2);
        const platform::ml::DictionaryFeatureProvider decoderInput({
            {"decoder_input_ids", G2PDecoding::int32Row(decoded)},
            {"encoder_hidden_states", *hiddenStates},
            {"position_ids", G2PDecoding::int32Row(positions)},
            {"causal_mask", causalMask(n)},
        });
        const auto logits = G2PDecoding::predictOutput(*decoder_, decoderInput, "logits", logger_);
        if (!logits) throw G2PModelError::decoderPredictionFailed();
        const auto token = G2PDecoding::greedyToken(*logits, n - 1);
        if (!token) throw G2PModelError::decoderPredictionFailed();
        if (*token == eosTokenId_) break;
        decoded.push_back(*token);
    }

    std::vector<std::string> phonemes;
    for (std::int32_t id : decoded) {
        if (id == 0 || id == bosTokenId_ || id == eosTokenId_ || id == unkTokenId_) continue;
        if (const auto found = vocabulary_->idToPhoneme.find(id); found != vocabulary_->idToPhoneme.end())
            phonemes.push_back(found->second);
    }
    if (phonemes.empty()) return std::nullopt;
    return phonemes;
}

}  // namespace korvane
