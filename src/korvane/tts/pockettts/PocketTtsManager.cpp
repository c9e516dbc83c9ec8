#include "korvane/tts/pockettts/PocketTtsManager.h"

#include <cerrno>
#include <system_error>

#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSession.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Context.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsVoiceCloner.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"

namespace korvane {

namespace fs = std::filesystem;
namespace Synth = PocketTtsSynthesizer;

PocketTtsManager::PocketTtsManager(std::string defaultVoice, PocketTtsLanguage language, std::optional<fs::path> directory,
                                   PocketTtsPrecision precision, PocketTtsModelStore::Dependencies dependencies)
    : language_(language),
      modelStore_(language, std::move(directory), precision, std::move(dependencies)),
      defaultVoice_(std::move(defaultVoice)) {}

PocketTtsManager::~PocketTtsManager() = default;

void PocketTtsManager::initialize(std::stop_token stop) {
    // The store serialises loads itself; holding the manager's lock here would make synthesis
    // calls wait for a download instead of failing.
    modelStore_.loadIfNeeded(std::move(stop));
    {
        std::lock_guard lock(mutex_);
        isInitialized_ = true;
    }
    logger_.notice("PocketTtsManager initialized");
}

void PocketTtsManager::cleanup() {
    std::lock_guard lock(mutex_);
    isInitialized_ = false;
}

bool PocketTtsManager::isAvailable() const {
    std::lock_guard lock(mutex_);
    return isInitialized_;
}

void PocketTtsManager::setDefaultVoice(std::string voice) {
    std::lock_guard lock(mutex_);
    defaultVoice_ = std::move(voice);
}

std::string PocketTtsManager::defaultVoice() const {
    std::lock_guard lock(mutex_);
    return defaultVoice_;
}

void PocketTtsManager::requireInitialized() const {
    std::lock_guard lock(mutex_);
    if (!isInitialized_) throw PocketTTSError::modelNotFound("PocketTTS model not initialized");
}

Synth::SynthesisOptions PocketTtsManager::synthesisOptions(const PocketTtsSpeechOptions& options) const {
    return {.temperature = options.temperature, .maxTokensPerChunk = options.maxTokensPerChunk, .language = language_};
}

std::string PocketTtsManager::resolvedVoice(const std::optional<std::string>& voice) const {
    return voice ? *voice : defaultVoice();
}

template <typename Operation>
decltype(auto) PocketTtsManager::withStore(Operation&& operation) {
    return Synth::withModelStore(modelStore_, std::forward<Operation>(operation));
}

std::vector<std::uint8_t> PocketTtsManager::synthesize(std::string_view text, const std::optional<std::string>& voice,
                                                       const PocketTtsSpeechOptions& options, std::stop_token stop) {
    return synthesizeDetailed(text, voice, options, std::move(stop)).audio;
}

std::vector<std::uint8_t> PocketTtsManager::synthesize(std::string_view text, const PocketTtsVoiceData& voiceData,
                                                       const PocketTtsSpeechOptions& options, std::stop_token stop) {
    requireInitialized();
    return withStore([&] { return Synth::synthesize(text, voiceData, synthesisOptions(options), options.deEss, std::move(stop)); }).audio;
}

Synth::SynthesisResult PocketTtsManager::synthesizeDetailed(std::string_view text, const std::optional<std::string>& voice,
                                                            const PocketTtsSpeechOptions& options, std::stop_token stop) {
    requireInitialized();
    const std::string name = resolvedVoice(voice);
    return withStore([&] { return Synth::synthesize(text, name, synthesisOptions(options), options.deEss, std::move(stop)); });
}

Synth::FrameStream PocketTtsManager::synthesizeStreaming(std::string_view text, const std::optional<std::string>& voice, float temperature,
                                                         std::int64_t maxTokensPerChunk) {
    requireInitialized();
    const std::string name = resolvedVoice(voice);
    return withStore([&] {
        return Synth::synthesizeStreaming(text, name,
                                          {.temperature = temperature, .maxTokensPerChunk = maxTokensPerChunk, .language = language_});
    });
}

Synth::FrameStream PocketTtsManager::synthesizeStreaming(std::string_view text, const PocketTtsVoiceData& voiceData, float temperature,
                                                         std::int64_t maxTokensPerChunk) {
    requireInitialized();
    return withStore([&] {
        return Synth::synthesizeStreaming(text, voiceData,
                                          {.temperature = temperature, .maxTokensPerChunk = maxTokensPerChunk, .language = language_});
    });
}

std::shared_ptr<PocketTtsSession> PocketTtsManager::makeSession(const std::optional<std::string>& voice, float temperature,
                                                                std::optional<std::uint64_t> seed, std::stop_token stop) {
    requireInitialized();
    const auto voiceData = modelStore_.voiceData(resolvedVoice(voice), std::move(stop));
    return withStore([&] { return Synth::makeSession(*voiceData, temperature, seed, language_); });
}

std::shared_ptr<PocketTtsSession> PocketTtsManager::makeSession(const PocketTtsVoiceData& voiceData, float temperature,
                                                                std::optional<std::uint64_t> seed) {
    requireInitialized();
    return withStore([&] { return Synth::makeSession(voiceData, temperature, seed, language_); });
}

void PocketTtsManager::synthesizeToFile(std::string_view text, const fs::path& output, const std::optional<std::string>& voice,
                                        const PocketTtsSpeechOptions& options, std::stop_token stop) {
    requireInitialized();
    // Refused before a synthesis that could only be thrown away.
    std::error_code ec;
    if (fs::is_directory(output, ec)) throw platform::SystemError::fromErrno(EISDIR, "write", output);
    const auto wav = synthesize(text, voice, options, std::move(stop));
    // Replaced only by a whole new file: a failure keeps the old one.
    platform::sys::writeFileAtomically(output, std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    logger_.notice("Saved synthesized audio to: " + output.filename().string());
}

bool PocketTtsManager::isVoiceCloningAvailable() const {
    return modelStore_.isMimiEncoderAvailable();
}

PocketTtsVoiceData PocketTtsManager::cloneVoice(const fs::path& recording, std::stop_token stop) {
    modelStore_.loadMimiEncoderIfNeeded(std::move(stop));
    return modelStore_.cloneVoice(recording);
}

PocketTtsVoiceData PocketTtsManager::cloneVoice(std::span<const float> samples, std::stop_token stop) {
    modelStore_.loadMimiEncoderIfNeeded(std::move(stop));
    return modelStore_.cloneVoice(samples);
}

void PocketTtsManager::saveClonedVoice(const PocketTtsVoiceData& voice, const fs::path& file) const {
    PocketTtsVoiceCloner::saveVoice(voice, file);
}

PocketTtsVoiceData PocketTtsManager::loadClonedVoice(const fs::path& file) const {
    return PocketTtsVoiceCloner::loadVoice(file);
}

PocketTtsVoiceData PocketTtsManager::cloneVoiceToFile(const fs::path& recording, const fs::path& file, std::stop_token stop) {
    auto voice = cloneVoice(recording, std::move(stop));
    PocketTtsVoiceCloner::saveVoice(voice, file);
    return voice;
}

}  // namespace korvane
