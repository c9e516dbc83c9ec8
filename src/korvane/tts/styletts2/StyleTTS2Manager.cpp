#include "korvane/tts/styletts2/StyleTTS2Manager.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "korvane/tts/g2p/G2PModel.h"
#include "korvane/tts/shared/LexiconAssetCache.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "korvane/tts/styletts2/assets/StyleTTS2ModelStore.h"
#include "korvane/tts/styletts2/assets/StyleTTS2ResourceDownloader.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2MelExtractor.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2Phonemizer.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2Synthesizer.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2TextCleaner.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Mono 32-bit samples at 24 kHz; any failure is the reference's.
std::vector<float> loadReferenceAudio(const fs::path& url) {
    try {
        return AudioConverter(static_cast<double>(StyleTTS2Constants::sampleRate)).resampleAudioFile(url);
    } catch (const std::exception& error) {
        throw StyleTTS2Error::unsupportedReferenceAudio(platform::describe(error));
    }
}

}  // namespace

StyleTTS2Manager::StyleTTS2Manager(std::optional<fs::path> directory, platform::ml::ComputeUnits computeUnits, Dependencies dependencies)
    : directory_(std::move(directory)), computeUnits_(computeUnits), dependencies_(dependencies) {}

StyleTTS2Manager::~StyleTTS2Manager() = default;

std::unique_ptr<StyleTTS2Manager> StyleTTS2Manager::downloadAndCreate(std::optional<fs::path> cacheDirectory,
                                                                      platform::ml::ComputeUnits computeUnits, Dependencies dependencies) {
    auto manager = std::make_unique<StyleTTS2Manager>(std::move(cacheDirectory), computeUnits, dependencies);
    manager->initialize();
    return manager;
}

G2PModel& StyleTTS2Manager::g2p() const {
    return dependencies_.g2p ? *dependencies_.g2p : G2PModel::shared();
}

void StyleTTS2Manager::initialize(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (synthesizer_) return;
    }
    logger_.info(
        "StyleTTS2 phonemizer mirrors Kokoro: Misaki lexicon-cache lookup first, BART G2P CoreML for OOV. Pass IPA directly via "
        "synthesize(ipa:...) when you have a higher-quality phonemizer.");

    auto store = std::make_shared<StyleTTS2ModelStore>(directory_, computeUnits_);
    store->loadIfNeeded(stop);
    {
        std::lock_guard lock(mutex_);
        store_ = store;
    }

    // The shared G2P model reads its files from the default root only, so they are fetched there
    // whatever folder this manager has.
    StyleTTS2ResourceDownloader::ensureG2PAssets(std::nullopt, {}, stop);
    const fs::path lexiconFolder = StyleTTS2ResourceDownloader::ensureLexiconCache(stop);
    g2p().loadIfNeeded();

    std::unordered_set<std::string> allowedTokens(StyleTTS2TextCleaner::symbols().begin(), StyleTTS2TextCleaner::symbols().end());
    StyleTTS2Phonemizer::Lexicon lower;
    StyleTTS2Phonemizer::Lexicon caseSensitive;
    try {
        LexiconAssetCache cache;
        cache.ensureLoaded(lexiconFolder, allowedTokens);
        std::tie(lower, caseSensitive) = cache.lexicons();
        logger_.info("Loaded Misaki lexicon cache: " + std::to_string(lower.size()) + " lower entries, " +
                     std::to_string(caseSensitive.size()) + " case-sensitive entries");
    } catch (const std::exception& error) {
        logger_.warning("Lexicon cache load failed (" + platform::describe(error) + "); falling back to G2P-only path");
        lower.clear();
        caseSensitive.clear();
    }

    auto phonemizer = std::make_shared<const StyleTTS2Phonemizer>(lower, caseSensitive, dependencies_.g2p);
    auto melExtractor = std::make_shared<const StyleTTS2MelExtractor>(StyleTTS2MelExtractor::standard());
    auto synthesizer = std::make_shared<const StyleTTS2Synthesizer>(store);
    {
        std::lock_guard lock(mutex_);
        phonemizer_ = std::move(phonemizer);
        melExtractor_ = std::move(melExtractor);
        synthesizer_ = std::move(synthesizer);
    }
    logger_.info("StyleTTS2 ready (compute units: " + MLModelConfigurationUtils::computeUnitsName(computeUnits_) + ")");
}

bool StyleTTS2Manager::isAvailable() const {
    std::lock_guard lock(mutex_);
    return synthesizer_ != nullptr;
}

void StyleTTS2Manager::cleanup() {
    std::shared_ptr<StyleTTS2ModelStore> store;
    {
        std::lock_guard lock(mutex_);
        store = std::move(store_);
        store_.reset();
        phonemizer_.reset();
        melExtractor_.reset();
        synthesizer_.reset();
    }
    if (store) store->unload();
}

std::vector<float> StyleTTS2Manager::synthesize(std::string_view text, const fs::path& referenceAudio, float alpha, float beta,
                                                std::uint64_t noiseSeed, std::stop_token stop) {
    std::shared_ptr<const StyleTTS2Phonemizer> phonemizer;
    {
        std::lock_guard lock(mutex_);
        phonemizer = phonemizer_;
    }
    if (!phonemizer) throw StyleTTS2Error::notInitialized();
    // A text past the largest bucket fails there; its phonemes are not worked out beyond it.
    const auto largestBucket = *std::max_element(StyleTTS2Constants::bucketTokenSizes.begin(), StyleTTS2Constants::bucketTokenSizes.end());
    const auto ids = StyleTTS2TextCleaner::encode(phonemizer->phonemize(text, stop, static_cast<std::size_t>(largestBucket)), true);
    return synthesizeWithReference(ids, referenceAudio, alpha, beta, noiseSeed, stop);
}

std::vector<float> StyleTTS2Manager::synthesizeIPA(std::string_view ipa, const fs::path& referenceAudio, float alpha, float beta,
                                                   std::uint64_t noiseSeed, std::stop_token stop) {
    return synthesizeWithReference(StyleTTS2TextCleaner::encode(ipa, true), referenceAudio, alpha, beta, noiseSeed, stop);
}

std::vector<float> StyleTTS2Manager::synthesize(std::span<const std::int32_t> tokenIds, const fs::path& referenceAudio, float alpha,
                                                float beta, std::uint64_t noiseSeed, std::stop_token stop) {
    return synthesizeWithReference(tokenIds, referenceAudio, alpha, beta, noiseSeed, stop);
}

std::vector<float> StyleTTS2Manager::synthesize(std::span<const std::int32_t> tokenIds, const StyleTTS2MelReference& reference, float alpha,
                                                float beta, std::uint64_t noiseSeed, std::stop_token stop) {
    std::shared_ptr<const StyleTTS2Synthesizer> synthesizer;
    {
        std::lock_guard lock(mutex_);
        synthesizer = synthesizer_;
    }
    if (!synthesizer) throw StyleTTS2Error::notInitialized();
    return synthesizer->synthesize(tokenIds, reference, alpha, beta, noiseSeed, std::move(stop));
}

std::vector<float> StyleTTS2Manager::synthesizeWithReference(std::span<const std::int32_t> ids, const fs::path& referenceAudio, float alpha,
                                                             float beta, std::uint64_t noiseSeed, const std::stop_token& stop) {
    std::shared_ptr<const StyleTTS2MelExtractor> melExtractor;
    std::shared_ptr<const StyleTTS2Synthesizer> synthesizer;
    {
        std::lock_guard lock(mutex_);
        melExtractor = melExtractor_;
        synthesizer = synthesizer_;
    }
    if (!melExtractor || !synthesizer) throw StyleTTS2Error::notInitialized();
    const auto mel = melExtractor->compute(loadReferenceAudio(referenceAudio));
    if (mel.frames == 0) {
        throw StyleTTS2Error::unsupportedReferenceAudio("reference audio at " + referenceAudio.filename().string() +
                                                        " yielded 0 mel frames");
    }
    return synthesizer->synthesize(ids, {.referenceMel = mel.mel, .referenceMelFrames = mel.frames}, alpha, beta, noiseSeed, stop);
}

StyleTTS2Manager::ReferenceMel StyleTTS2Manager::referenceMel(const fs::path& referenceAudio) const {
    std::shared_ptr<const StyleTTS2MelExtractor> melExtractor;
    {
        std::lock_guard lock(mutex_);
        melExtractor = melExtractor_;
    }
    if (!melExtractor) throw StyleTTS2Error::notInitialized();
    auto mel = melExtractor->compute(loadReferenceAudio(referenceAudio));
    return {std::move(mel.mel), mel.frames};
}

}  // namespace korvane
