#include "korvane/tts/supertonic3/Supertonic3Manager.h"

#include <cmath>
#include <stdexcept>

#include "korvane/shared/MLModelConfigurationUtils.h"
#include "korvane/tts/supertonic3/Supertonic3Error.h"
#include "korvane/tts/supertonic3/Supertonic3TextChunker.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Longer pauses are taken for a caller's mistake: they would allocate without bound.
constexpr float longestPause = 600.0f;

}  // namespace

Supertonic3Manager::Supertonic3Manager(std::optional<fs::path> directory, platform::ml::ComputeUnits computeUnits,
                                       Dependencies dependencies)
    : directory_(std::move(directory)), computeUnits_(computeUnits), dependencies_(std::move(dependencies)) {
    if (!dependencies_.rng) dependencies_.rng = Supertonic3LatentSampler::systemSource();
}

Supertonic3Manager::~Supertonic3Manager() = default;

std::unique_ptr<Supertonic3Manager> Supertonic3Manager::downloadAndCreate(std::optional<fs::path> cacheDirectory,
                                                                          platform::ml::ComputeUnits computeUnits,
                                                                          Dependencies dependencies, std::stop_token stop) {
    auto manager = std::make_unique<Supertonic3Manager>(std::move(cacheDirectory), computeUnits, std::move(dependencies));
    manager->initialize(std::move(stop));
    return manager;
}

bool Supertonic3Manager::isAvailable() const {
    std::lock_guard lock(mutex_);
    return synthesizer_ != nullptr;
}

void Supertonic3Manager::initialize(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (synthesizer_) return;
    }
    auto store = std::make_shared<Supertonic3ModelStore>(directory_, computeUnits_, dependencies_.store);
    store->loadIfNeeded(std::move(stop));
    auto indexer = Supertonic3UnicodeProcessor::loadIndexer(store->unicodeIndexerURL());
    auto synthesizer =
        std::make_shared<const Supertonic3Synthesizer>(store, Supertonic3UnicodeProcessor(std::move(indexer)), dependencies_.rng);
    {
        std::lock_guard lock(mutex_);
        store_ = std::move(store);
        synthesizer_ = std::move(synthesizer);
    }
    logger_.info("Supertonic-3 ready (compute units: " + MLModelConfigurationUtils::computeUnitsName(computeUnits_) + ")");
}

Supertonic3SynthesisResult Supertonic3Manager::synthesize(const std::string& text, const std::string& language,
                                                          const Supertonic3VoiceStyle& style, std::int64_t totalSteps, float speed,
                                                          float silenceDuration) const {
    std::shared_ptr<const Supertonic3Synthesizer> synthesizer;
    {
        std::lock_guard lock(mutex_);
        if (!synthesizer_) throw Supertonic3Error::notInitialized();
        synthesizer = synthesizer_;
    }
    if (totalSteps < 0) throw std::invalid_argument("totalSteps must not be negative, not " + std::to_string(totalSteps));
    if (!std::isfinite(silenceDuration) || silenceDuration > longestPause)
        throw std::invalid_argument("silenceDuration must be finite and at most 600 s, not " +
                                    platform::text::shortestDescription(silenceDuration));

    const bool cjk = Supertonic3Constants::cjkLanguages().contains(language);
    const auto limit = cjk ? Supertonic3Constants::maxChunkLengthCJK : Supertonic3Constants::maxChunkLengthLatin;
    std::vector<std::string> chunks;
    for (const auto& chunk : Supertonic3TextChunker::chunk(text, limit))
        for (auto& piece : Supertonic3UnicodeProcessor::fittingPieces(chunk, language)) chunks.push_back(std::move(piece));
    if (chunks.empty()) throw Supertonic3Error::emptyText();

    const auto sampleRate = synthesizer->store()->config().ae.sampleRate;
    const float pauseSamples = silenceDuration * static_cast<float>(sampleRate);
    const std::size_t pause = pauseSamples < 1.0f ? 0 : static_cast<std::size_t>(pauseSamples);

    auto result = synthesizer->infer(chunks.front(), language, style, totalSteps, speed);
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        auto next = synthesizer->infer(chunks[i], language, style, totalSteps, speed);
        result.samples.insert(result.samples.end(), pause, 0.0f);
        result.samples.insert(result.samples.end(), next.samples.begin(), next.samples.end());
        result.duration += next.duration + silenceDuration;
    }
    return result;
}

void Supertonic3Manager::cleanup() {
    std::shared_ptr<Supertonic3ModelStore> store;
    {
        std::lock_guard lock(mutex_);
        store = std::move(store_);
        store_.reset();
        synthesizer_.reset();
    }
    if (store) store->unload();
}

}  // namespace korvane
