#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane/asr/qwen3/Qwen3AsrConfig.h"

namespace korvane {

class Qwen3AsrManager;

struct Qwen3StreamingConfig {
    double minAudioSeconds = 1.0;   // no transcription while the buffer holds less
    double chunkSeconds = 2.0;      // new audio needed since the last transcription
    double maxAudioSeconds = 30.0;  // the buffer is cut to its most recent this-many seconds first
    std::optional<Qwen3AsrConfig::Language> language;

    static Qwen3StreamingConfig defaultConfig() { return {}; }
};

struct Qwen3StreamingResult {
    std::string transcript;
    double audioDuration = 0;  // seconds in the buffer
    bool isFinal = false;
};

// A streaming face for the Qwen3 recognizer: samples are buffered, and whenever enough new audio
// has come the whole buffer (cut to its last maxAudioSeconds) is transcribed again; each result
// replaces the one before. One mutex covers each whole operation, the transcription included, so
// transcriptions never overlap and none lands after a reset or finish that followed its call.
class Qwen3StreamingManager {
public:
    // Throws std::invalid_argument when minAudioSeconds or maxAudioSeconds times 16000 is not a
    // finite number within the 64-bit integers.
    Qwen3StreamingManager(std::shared_ptr<Qwen3AsrManager> asrManager, Qwen3StreamingConfig config = Qwen3StreamingConfig::defaultConfig());
    ~Qwen3StreamingManager();

    // Applies from the next addAudio or finish; the buffer and transcript stay. Checked as above.
    void configure(const Qwen3StreamingConfig& config);
    void reset();
    // A result when a transcription ran. Recognizer errors pass through, leaving the appended
    // samples (and any cut) in place and the counter as it was, so the next call tries again.
    std::optional<Qwen3StreamingResult> addAudio(std::span<const float> samples);
    // Transcribes what arrived since the last transcription (when the buffer holds at least
    // minAudioSeconds), returns the final result and empties the manager. On an error nothing
    // is reset.
    Qwen3StreamingResult finish();
    std::string currentTranscript() const;
    double currentAudioDuration() const;

private:
    std::string transcribeBuffer();

    mutable std::mutex mutex_;
    std::shared_ptr<Qwen3AsrManager> asrManager_;
    Qwen3StreamingConfig config_;
    std::vector<float> audioBuffer_;
    std::string lastTranscript_;
    std::int64_t samplesSinceLastTranscribe_ = 0;
};

}  // namespace korvane
