#include "korvane/asr/qwen3/Qwen3StreamingManager.h"

#include <cmath>
#include <stdexcept>

#include "korvane/asr/qwen3/Qwen3AsrManager.h"
#include "korvane/asr/qwen3/Qwen3Logger.h"
#include "korvane/shared/FiniteAudio.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

constexpr double sampleRate = Qwen3AsrConfig::sampleRate;
constexpr int maxNewTokens = 512;

const Qwen3Logger& logger() {
    static const Qwen3Logger log("Qwen3StreamingManager");
    return log;
}

// seconds × 16000 truncated toward zero; refused when that is no 64-bit integer.
std::int64_t sampleCount(double seconds, const char* field) {
    const double samples = std::trunc(seconds * sampleRate);
    // 2^63 itself is the first double past the range.
    if (!std::isfinite(samples) || samples >= 0x1p63 || samples < -0x1p63) {
        throw std::invalid_argument(std::string(field) + " of " + std::to_string(seconds) +
                                    " seconds is not a countable number of samples");
    }
    return static_cast<std::int64_t>(samples);
}

void check(const Qwen3StreamingConfig& config) {
    sampleCount(config.minAudioSeconds, "minAudioSeconds");
    sampleCount(config.maxAudioSeconds, "maxAudioSeconds");
}

double seconds(std::size_t samples) {
    return static_cast<double>(samples) / sampleRate;
}

}  // namespace

Qwen3StreamingManager::Qwen3StreamingManager(std::shared_ptr<Qwen3AsrManager> asrManager, Qwen3StreamingConfig config)
    : asrManager_(std::move(asrManager)), config_(std::move(config)) {
    if (!asrManager_) throw std::invalid_argument("The streaming recognizer needs a recognizer");
    check(config_);
}

Qwen3StreamingManager::~Qwen3StreamingManager() = default;

void Qwen3StreamingManager::configure(const Qwen3StreamingConfig& config) {
    check(config);
    std::lock_guard lock(mutex_);
    config_ = config;
}

void Qwen3StreamingManager::reset() {
    std::lock_guard lock(mutex_);
    audioBuffer_.clear();
    lastTranscript_.clear();
    samplesSinceLastTranscribe_ = 0;
}

std::string Qwen3StreamingManager::transcribeBuffer() {
    std::optional<std::string> language;
    if (config_.language) language = std::string(Qwen3AsrConfig::englishName(*config_.language));
    return asrManager_->transcribe(std::span<const float>(audioBuffer_), language, maxNewTokens);
}

std::optional<Qwen3StreamingResult> Qwen3StreamingManager::addAudio(std::span<const float> samples) {
    requireFiniteAudio(samples);
    std::lock_guard lock(mutex_);
    audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
    samplesSinceLastTranscribe_ += static_cast<std::int64_t>(samples.size());
    if (config_.minAudioSeconds > seconds(audioBuffer_.size()) ||
        config_.chunkSeconds > static_cast<double>(samplesSinceLastTranscribe_) / sampleRate) {
        return std::nullopt;
    }

    const std::int64_t limit = std::max<std::int64_t>(sampleCount(config_.maxAudioSeconds, "maxAudioSeconds"), 0);
    if (static_cast<std::int64_t>(audioBuffer_.size()) > limit) {
        const auto removed = audioBuffer_.size() - static_cast<std::size_t>(limit);
        audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + static_cast<std::ptrdiff_t>(removed));
        logger().debug("Trimmed " + std::to_string(removed) + " samples to stay under " +
                       platform::text::formatFixed(config_.maxAudioSeconds, 6) + "s limit");
    }

    auto text = transcribeBuffer();
    lastTranscript_ = text;
    samplesSinceLastTranscribe_ = 0;
    if (logger().debugEnabled()) {
        std::string opening;
        const auto characters = platform::text::graphemeClusters(text);
        for (std::size_t i = 0; i < characters.size() && i < 50; ++i) opening += characters[i];
        logger().debug("Streaming update: " + platform::text::formatFixed(seconds(audioBuffer_.size()), 1) + "s audio -> \"" + opening +
                       "...\"");
    }
    return Qwen3StreamingResult{std::move(text), seconds(audioBuffer_.size()), false};
}

Qwen3StreamingResult Qwen3StreamingManager::finish() {
    std::lock_guard lock(mutex_);
    const std::size_t count = audioBuffer_.size();
    const std::int64_t minimum = sampleCount(config_.minAudioSeconds, "minAudioSeconds");
    if (samplesSinceLastTranscribe_ > 0 && static_cast<std::int64_t>(count) >= minimum) lastTranscript_ = transcribeBuffer();
    logger().info("Streaming finished: " + platform::text::formatFixed(seconds(count), 1) + "s audio");
    Qwen3StreamingResult result{std::move(lastTranscript_), seconds(count), true};
    audioBuffer_.clear();
    lastTranscript_.clear();
    samplesSinceLastTranscribe_ = 0;
    return result;
}

std::string Qwen3StreamingManager::currentTranscript() const {
    std::lock_guard lock(mutex_);
    return lastTranscript_;
}

double Qwen3StreamingManager::currentAudioDuration() const {
    std::lock_guard lock(mutex_);
    return seconds(audioBuffer_.size());
}

}  // namespace korvane
