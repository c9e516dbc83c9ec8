#include "korvane/tts/kokoro/KokoroAneManager.h"

#include "korvane/shared/AudioWAV.h"
#include "korvane/tts/g2p/G2PModel.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneModelStore.h"
#include "korvane/tts/kokoro/KokoroAneResourceDownloader.h"
#include "korvane/tts/kokoro/KokoroAneSynthesizer.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinG2P.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

using Characters = std::vector<std::string>;
using CharacterTest = bool (*)(std::string_view);

// The characters from the first to the last one that `drop` keeps, joined.
std::string trimmed(const Characters& characters, CharacterTest drop) {
    std::size_t begin = 0;
    std::size_t end = characters.size();
    while (begin < end && drop(characters[begin])) ++begin;
    while (end > begin && drop(characters[end - 1])) --end;
    std::string text;
    for (std::size_t i = begin; i < end; ++i) text += characters[i];
    return text;
}

// The runs of characters between white-space characters, empty ones left out.
std::vector<Characters> pieces(const Characters& characters) {
    std::vector<Characters> runs;
    Characters piece;
    for (const auto& character : characters) {
        if (!platform::text::isWhiteSpace(character)) {
            piece.push_back(character);
        } else if (!piece.empty()) {
            runs.push_back(std::move(piece));
            piece.clear();
        }
    }
    if (!piece.empty()) runs.push_back(std::move(piece));
    return runs;
}

}  // namespace

KokoroAneManager::KokoroAneManager(KokoroAneVariant variant, std::optional<std::string> defaultVoice,
                                   std::optional<std::filesystem::path> directory, KokoroAneComputeUnits computeUnits,
                                   std::shared_ptr<KokoroAneModelStore> modelStore, Dependencies dependencies)
    : store_(modelStore ? std::move(modelStore) : std::make_shared<KokoroAneModelStore>(std::move(directory), computeUnits, variant)),
      variant_(variant),
      defaultVoice_(defaultVoice ? std::move(*defaultVoice) : std::string(korvane::defaultVoice(variant))),
      dependencies_(dependencies) {}

KokoroAneManager::~KokoroAneManager() = default;

G2PModel& KokoroAneManager::englishG2P() const {
    return dependencies_.englishG2P ? *dependencies_.englishG2P : G2PModel::shared();
}

void KokoroAneManager::initialize(const std::set<std::string>& preloadVoices, std::stop_token stop) {
    store_->loadIfNeeded(stop);
    if (variant_ == KokoroAneVariant::english) {
        // The shared files go where the G2P model reads them, whatever folder this manager has.
        KokoroAneResourceDownloader::ensureG2PAssets(std::nullopt, {}, stop);
        englishG2P().ensureModelsAvailable();
    }
    for (const auto& voice : preloadVoices) store_->voicePack(voice, stop);
}

bool KokoroAneManager::isAvailable() const {
    return store_->isLoaded();
}

void KokoroAneManager::setDefaultVoice(std::string voice) {
    std::lock_guard lock(mutex_);
    defaultVoice_ = std::move(voice);
}

std::string KokoroAneManager::defaultVoice() const {
    std::lock_guard lock(mutex_);
    return defaultVoice_;
}

void KokoroAneManager::cleanup() {
    store_->cleanup();
}

void KokoroAneManager::setMandarinCustomLexicon(const MandarinCustomLexicon& lexicon) {
    store_->setMandarinCustomLexicon(lexicon);
}

std::vector<std::uint8_t> KokoroAneManager::synthesize(std::string_view text, const std::optional<std::string>& voice, float speed,
                                                       std::stop_token stop) {
    return wav(synthesizeDetailed(text, voice, speed, std::move(stop)));
}

KokoroAneSynthesisResult KokoroAneManager::synthesizeDetailed(std::string_view text, const std::optional<std::string>& voice, float speed,
                                                              std::stop_token stop) {
    if (variant_ == KokoroAneVariant::english) return runChain(phonemize(text), voice, speed, stop);
    store_->loadIfNeeded(stop);
    // Text without Han characters is taken as a phoneme string already.
    if (!MandarinG2P::looksLikeHanzi(text)) return runChain(text, voice, speed, stop);
    return runChain(store_->mandarinG2PPipeline(stop).phonemize(text), voice, speed, stop);
}

std::vector<std::uint8_t> KokoroAneManager::synthesizeFromPhonemes(std::string_view phonemes, const std::optional<std::string>& voice,
                                                                   float speed, std::stop_token stop) {
    return wav(runChain(phonemes, voice, speed, stop));
}

KokoroAneSynthesisResult KokoroAneManager::synthesizeFromPhonemesDetailed(std::string_view phonemes,
                                                                          const std::optional<std::string>& voice, float speed,
                                                                          std::stop_token stop) {
    return runChain(phonemes, voice, speed, stop);
}

KokoroAneSynthesisResult KokoroAneManager::runChain(std::string_view phonemes, const std::optional<std::string>& voice, float speed,
                                                    const std::stop_token& stop) {
    store_->loadIfNeeded(stop);
    const auto vocab = store_->vocabulary();
    // The voice comes first, so a voice that cannot be had is reported even for a string too long.
    const auto voicePack = store_->voicePack(voice ? *voice : defaultVoice(), stop);
    const auto ids = vocab.encode(phonemes);
    const auto style = voicePack.slice(static_cast<std::int64_t>(platform::text::graphemeClusters(phonemes).size()));
    return KokoroAneSynthesizer::synthesize(ids, style.styleS, style.styleTimbre, speed, *store_);
}

std::string KokoroAneManager::phonemize(std::string_view text) {
    const auto characters = platform::text::graphemeClusters(text);
    const std::string input = trimmed(characters, [](std::string_view c) { return platform::text::isWhiteSpace(c); });
    if (input.empty()) throw KokoroAneError::inputProcessingFailed("(empty input)");

    // Each word's phonemes joined without a separator, the words with one space.
    std::string result;
    std::size_t words = 0;
    for (const auto& piece : pieces(characters)) {
        const std::string word =
            platform::text::lowercased(trimmed(piece, [](std::string_view c) { return platform::text::isPunctuation(c); }));
        if (word.empty()) continue;
        std::optional<std::vector<std::string>> phonemes;
        try {
            phonemes = englishG2P().phonemize(word);
        } catch (const std::exception& error) {
            logger_.warning("G2P failed on word '" + word + "': " + platform::describe(error));
            throw;
        }
        if (!phonemes) {
            logger_.warning("G2P returned nil for word '" + word + "' \u2014 skipping");
            continue;
        }
        if (words++ > 0) result += ' ';
        for (const auto& phoneme : *phonemes) result += phoneme;
    }
    if (result.empty()) throw KokoroAneError::inputProcessingFailed("G2P produced no phonemes for input '" + input + "'");
    return result;
}

std::vector<std::uint8_t> KokoroAneManager::wav(const KokoroAneSynthesisResult& result) const {
    try {
        return AudioWAV::data(result.samples, static_cast<double>(result.sampleRate));
    } catch (const std::exception& error) {
        throw KokoroAneError::audioConversionFailed(platform::describe(error));
    }
}

}  // namespace korvane
