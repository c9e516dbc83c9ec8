#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/PocketTtsLanguage.h"
#include "korvane/tts/pockettts/assets/PocketTtsVoiceData.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Frames.h"
#include "platform/concurrency/Stream.h"

// Whole texts to speech, as a stream of frames made while it is read or as one result. All of
// them need a bound model store (withModelStore). Errors before the stream exists are thrown;
// errors while generating end the stream with them.
namespace korvane::PocketTtsSynthesizer {

// Generation runs on a thread of its own from the start; cancelling the stream, stopping a wait
// for its next frame or releasing its last handle stops it after the step in progress, and the
// stream then ends without an error.
using FrameStream = platform::concurrency::Stream<AudioFrame>;

struct SynthesisResult {
    std::vector<std::uint8_t> audio;  // a WAV file of the samples, peak-normalised
    std::vector<float> samples;       // the frames joined, post-processed when asked
    std::int64_t frameCount = 0;
    std::optional<std::int64_t> eosStep;  // left absent
};

// How a text is spoken, whatever the voice.
struct SynthesisOptions {
    float temperature = PocketTtsConstants::temperature;
    std::optional<std::uint64_t> seed = std::nullopt;
    std::int64_t maxTokensPerChunk = PocketTtsConstants::maxTokensPerChunk;
    PocketTtsLanguage language = PocketTtsLanguage::english;
};

FrameStream synthesizeStreaming(std::string_view text, const std::string& voice, const SynthesisOptions& options);
FrameStream synthesizeStreaming(std::string_view text, const PocketTtsVoiceData& voiceData, const SynthesisOptions& options);

// The voice-data stream over models already taken from a store: the set's check
// (requireLoaded), chunking, the Mimi state, the BOS tensor, the seed and the temperature check,
// then the stream.
FrameStream synthesizeStreaming(SynthesisModels models, std::string_view text, const PocketTtsVoiceData& voiceData,
                                const SynthesisOptions& options);

// Collects the stream. A stop of `stop` while collecting cancels generation and throws
// platform::concurrency::CancellationError.
SynthesisResult synthesize(std::string_view text, const std::string& voice, const SynthesisOptions& options, bool deEss,
                           std::stop_token stop = {});
SynthesisResult synthesize(std::string_view text, const PocketTtsVoiceData& voiceData, const SynthesisOptions& options, bool deEss,
                           std::stop_token stop = {});

// PocketTTSError::processingFailed("Invalid temperature: <value>") for a negative or non-finite
// temperature, whose square root would make every latent NaN.
void checkTemperature(float temperature);

}  // namespace korvane::PocketTtsSynthesizer
