#include "korvane/tts/kokoro/KokoroAneManager.h"

#include "korvane/shared/AudioWAV.h"
#include "korvane/shared/StringUtils.h"
#include "korvane/tts/g2p/G2PModel.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneModelStore.h"
#include "korvane/tts/kokoro/KokoroAneResourceDownloader.h"
#include "korvane/tts/kokoro/KokoroAneSynthesizer.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinG2P.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

// The characters of a text by their byte offsets: starts, then the end.
class CharacterSpans {
public:
    explicit CharacterSpans(std::string_view text) : text_(text), bounds_(platform::text::graphemeBoundaries(text)) {}

    std::size_t count() const { return bounds_.size() - 1; }
    std::string_view operator[](std::size_t i) const { return text_.substr(bounds_[i], bounds_[i + 1] - bounds_[i]); }
    std::string_view range(std::size_t from, std::size_t to) const { return text_.substr(bounds_[from], bounds_[to] - bounds_[from]); }

    // The characters from the first to the last one in [from, to) that `drop` keeps.
    template <typename Drop>
    std::string_view trimmed(std::size_t from, std::size_t to, Drop drop) const {
        while (from < to && drop((*this)[from])) ++from;
        while (to > from && drop((*this)[to - 1])) --to;
        return range(from, to);
    }

private:
    std::string_view text_;
    std::vector<std::size_t> bounds_;
};

bool isWhiteSpace(std::string_view character) {
    return platform::text::isWhiteSpace(character);
}

bool isPunctuation(std::string_view character) {
    return platform::text::isPunctuation(character);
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
    if (variant_ == KokoroAneVariant::english) return runChain(phonemize(text, stop), voice, speed, stop);
    store_->loadIfNeeded(stop);
    // Text without Han characters is taken as a phoneme string already.
    if (!MandarinG2P::looksLikeHanzi(text)) return runChain(text, voice, speed, stop);
    return runChain(store_->mandarinG2PPipeline(stop).phonemize(text, stop), voice, speed, stop);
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
    const auto style = voicePack.slice(static_cast<std::int64_t>(platform::text::graphemeCount(phonemes)));
    return KokoroAneSynthesizer::synthesize(ids, style.styleS, style.styleTimbre, speed, *store_);
}

std::string KokoroAneManager::phonemize(std::string_view text, const std::stop_token& stop) {
    std::string repaired;
    if (!platform::text::isValidUtf8(text)) text = repaired = platform::text::repairUtf8(text);
    const CharacterSpans characters(text);
    const std::string_view input = characters.trimmed(0, characters.count(), isWhiteSpace);
    if (input.empty()) throw KokoroAneError::inputProcessingFailed("(empty input)");

    // Each word's phonemes joined without a separator, the words with one space. Words stop once
    // the string is past what one utterance takes, so a long text fails as too long (the vocabulary
    // reports it) without being read to its end.
    std::string result;
    std::size_t words = 0;
    for (std::size_t start = 0; start < characters.count();) {
        if (isWhiteSpace(characters[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < characters.count() && !isWhiteSpace(characters[end])) ++end;
        const std::string word = platform::text::lowercased(characters.trimmed(start, end, isPunctuation));
        start = end;
        if (word.empty()) continue;
        platform::concurrency::throwIfCancelled(stop);
        std::optional<std::vector<std::string>> phonemes;
        try {
            phonemes = englishG2P().phonemize(word);
        } catch (const std::exception& error) {
            logger_.warning("G2P failed on word " + StringUtils::quotedExcerpt(word) + ": " + platform::describe(error));
            throw;
        }
        if (!phonemes) {
            logger_.warning("G2P returned nil for word " + StringUtils::quotedExcerpt(word) + " \u2014 skipping");
            continue;
        }
        if (words++ > 0) result += ' ';
        for (const auto& phoneme : *phonemes) result += phoneme;
        if (static_cast<std::int64_t>(platform::text::graphemeCount(result)) > KokoroAneConstants::maxPhonemeLength) break;
    }
    if (result.empty())
        throw KokoroAneError::inputProcessingFailed("G2P produced no phonemes for input " + StringUtils::quotedExcerpt(input));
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
