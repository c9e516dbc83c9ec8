#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>
#include <vector>

#include "korvane/DownloadUtils.h"
#include "korvane/shared/ANEMemoryOptimizer.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/vad/VadError.h"
#include "korvane/vad/VadTypes.h"

namespace platform::ml {
class Model;
}

namespace korvane {

// Speech probability of 16 kHz mono audio, one value per chunk of 4096 samples, and what is
// built on it: speech segments and streaming start and end events. The recurrent state travels
// with the caller, so one detector serves any number of streams. One mutex covers each operation.
class VadManager {
public:
    static constexpr std::size_t chunkSize = 4096;
    static constexpr int sampleRate = 16000;
    using ProgressHandler = DownloadUtils::ProgressHandler;

    // Loads the model from <data home>/Korvane/Models, downloading it when missing.
    explicit VadManager(VadConfig config = VadConfig::defaultConfig(), const ProgressHandler& progressHandler = {},
                        std::stop_token stop = {});
    // The same below another base folder (the models go to <base>/Models).
    VadManager(VadConfig config, const std::filesystem::path& modelDirectory, const ProgressHandler& progressHandler = {},
               std::stop_token stop = {});
    // Uses a model loaded elsewhere.
    VadManager(VadConfig config, std::shared_ptr<const platform::ml::Model> vadModel);

    bool isAvailable() const;
    const VadConfig& config() const { return config_; }
    const VadConfig& currentConfig() const { return config_; }

    // One result per chunk, in order; the first failure ends the call.
    std::vector<VadResult> process(const std::filesystem::path& audioFile);
    std::vector<VadResult> process(const platform::audio::PcmBuffer& buffer);
    std::vector<VadResult> process(std::span<const float> samples);
    // A chunk of any length is cut or extended (repeating its last sample) to 4096 samples.
    VadResult processChunk(std::span<const float> chunk, const std::optional<VadState>& inputState = std::nullopt);

    // Speech segments, in seconds.
    std::vector<VadSegment> segmentSpeech(std::span<const float> samples, const VadSegmentationConfig& config);
    std::vector<VadSegment> segmentSpeech(const std::vector<VadResult>& results, std::int64_t totalSamples,
                                          const VadSegmentationConfig& config) const;
    // The samples of each segment.
    std::vector<std::vector<float>> segmentSpeechAudio(std::span<const float> samples, const VadSegmentationConfig& config);

    // Streaming: the caller keeps the state and passes it with every chunk.
    VadStreamState makeStreamState() const { return VadStreamState::initial(); }
    VadStreamResult processStreamingChunk(std::span<const float> chunk, const VadStreamState& state, const VadSegmentationConfig& config,
                                          bool returnSeconds, int timeResolution);

private:
    void loadUnifiedModel(const std::optional<std::filesystem::path>& baseDirectory, const ProgressHandler& progressHandler,
                          std::stop_token stop);
    void logInitialized(std::chrono::steady_clock::time_point start) const;
    std::vector<VadResult> processAudioSamples(std::span<const float> samples);
    VadResult processChunkLocked(std::span<const float> chunk, const VadState& state);
    std::pair<float, std::pair<std::vector<float>, std::vector<float>>> processUnifiedModel(std::span<const float> chunk,
                                                                                            const VadState& state,
                                                                                            const platform::ml::Model& model);

    AppLogger logger_;
    VadConfig config_;
    AudioConverter audioConverter_;
    ANEMemoryOptimizer memoryOptimizer_;
    std::shared_ptr<const platform::ml::Model> vadModel_;
    mutable std::mutex mutex_;
};

}  // namespace korvane
