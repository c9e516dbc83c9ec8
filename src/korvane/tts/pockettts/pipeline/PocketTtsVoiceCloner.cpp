#include "korvane/tts/pockettts/pipeline/PocketTtsVoiceCloner.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "korvane/shared/AppLogger.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer.h"
#include "platform/ml/Model.h"
#include "platform/sys/FileIO.h"
#include "platform/text/NumberFormat.h"

namespace korvane::PocketTtsVoiceCloner {

namespace fs = std::filesystem;
namespace ml = platform::ml;

namespace {

constexpr std::size_t frameValues = PocketTtsConstants::embeddingDim;
// The largest file that can hold a voice: whole frames and up to 3 stray bytes.
constexpr std::size_t largestVoiceFile = maxVoiceFrames * frameValues * sizeof(float) + 3;

const AppLogger& logger() {
    static const AppLogger instance("PocketTtsVoiceCloner");
    return instance;
}

std::vector<float> loadAudio(const fs::path& recording) {
    const auto format = platform::audio::AudioFormat::make(platform::audio::CommonFormat::float32, sampleRate, 1, false);
    if (!format) throw PocketTTSError::processingFailed("Failed to create target audio format");
    try {
        auto samples = AudioConverter(*format, false).resampleAudioFile(recording);
        if (samples.empty()) throw PocketTTSError::processingFailed("Audio file contains no samples");
        return samples;
    } catch (const std::exception& error) {
        throw PocketTTSError::processingFailed("Failed to load audio file: " + platform::describe(error));
    }
}

std::string shapeText(const ml::MultiArray::Shape& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

}  // namespace

PocketTtsVoiceData cloneVoice(const fs::path& recording, const ml::Model& encoder) {
    const auto samples = loadAudio(recording);
    return cloneVoice(std::span<const float>(samples), encoder);
}

PocketTtsVoiceData cloneVoice(std::span<const float> samples, const ml::Model& encoder) {
    const double duration = static_cast<double>(samples.size()) / static_cast<double>(sampleRate);
    if (duration < minDurationSeconds) {
        throw PocketTTSError::processingFailed("Audio too short for voice cloning: " + platform::text::formatFixed(duration, 1) +
                                               "s (minimum " + platform::text::shortestDescription(minDurationSeconds) + "s required)");
    }
    const std::size_t used = std::min(samples.size(), static_cast<std::size_t>(encoderInputSamples));
    logger().info("Encoding " + std::to_string(used) + " samples (" + platform::text::formatFixed(duration, 1) + "s) padded/truncated to " +
                  std::to_string(encoderInputSamples));

    // The array starts as zeros: shorter recordings end in silence.
    ml::MultiArray audio({1, 1, static_cast<std::size_t>(encoderInputSamples)}, ml::MultiArrayDataType::float32);
    std::memcpy(audio.dataPointer(), samples.data(), used * sizeof(float));
    const auto result = encoder.predict(ml::DictionaryFeatureProvider({{"audio", ml::FeatureValue(audio)}}));

    const auto conditioning = PocketTtsSynthesizer::arrayOutput(result, "conditioning");
    if (!conditioning) throw PocketTTSError::processingFailed("Failed to get conditioning output from encoder");
    // The synthesizer and the voice file both take 1024 values to a frame.
    const auto& shape = conditioning->shape();
    if (shape.size() < 3 || shape[2] != frameValues) {
        throw PocketTTSError::processingFailed("Unexpected encoder conditioning shape " + shapeText(shape) + " (expected [1, N, " +
                                               std::to_string(frameValues) + "])");
    }
    const std::size_t frames = shape[1];
    const std::size_t usedFrames = std::min((used + frameSize - 1) / frameSize, frames);
    logger().info("Encoded to " + std::to_string(frames) + " frames, using " + std::to_string(usedFrames));

    auto prompt = PocketTtsSynthesizer::readFloats(*conditioning, usedFrames * frameValues, "Encoder conditioning");
    return PocketTtsVoiceData(std::move(prompt), static_cast<std::int64_t>(usedFrames), std::nullopt);
}

void saveVoice(const PocketTtsVoiceData& voice, const fs::path& file) {
    const std::string bytes = encodeVoiceFile(voice);
    platform::sys::writeFileAtomically(file, bytes);
    logger().info("Saved voice to " + file.filename().string() + " (" + std::to_string(bytes.size() / 1024) + " KB)");
}

PocketTtsVoiceData loadVoice(const fs::path& file) {
    auto bytes = platform::sys::readFile(file, largestVoiceFile);
    if (!bytes) {
        // Too big to be a voice: refused by its size, unread.
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(file, ec);
        if (ec) throw platform::SystemError::fromErrno(ec.value(), "Could not read", file);
        voiceFileFrames(size);
        throw PocketTTSError::processingFailed("Voice file changed while it was read");
    }
    auto voice = decodeVoiceFile(*bytes);
    logger().info("Loaded voice from " + file.filename().string() + ": " + std::to_string(voice.promptLength) + " frames (" +
                  std::to_string(bytes->size() / 1024) + " KB)");
    return voice;
}

}  // namespace korvane::PocketTtsVoiceCloner
