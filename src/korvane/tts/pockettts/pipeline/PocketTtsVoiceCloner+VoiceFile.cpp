#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsVoiceCloner.h"

namespace korvane::PocketTtsVoiceCloner {

static_assert(std::endian::native == std::endian::little, "voice files are little-endian floats");

namespace {

constexpr std::uint64_t frameValues = PocketTtsConstants::embeddingDim;

}  // namespace

std::int64_t voiceFileFrames(std::uint64_t byteCount) {
    const std::uint64_t values = byteCount / sizeof(float);
    if (byteCount < sizeof(float) || values % frameValues != 0) {
        throw PocketTTSError::processingFailed("Invalid voice file size: " + std::to_string(byteCount) +
                                               " bytes (not divisible by embedding dim " + std::to_string(frameValues) + ")");
    }
    const std::uint64_t frames = values / frameValues;
    if (frames > static_cast<std::uint64_t>(maxVoiceFrames)) {
        throw PocketTTSError::processingFailed("Voice file too large: " + std::to_string(frames) + " frames (max " +
                                               std::to_string(maxVoiceFrames) + ")");
    }
    return static_cast<std::int64_t>(frames);
}

std::string encodeVoiceFile(const PocketTtsVoiceData& voice) {
    const auto& prompt = voice.audioPrompt;
    voiceFileFrames(prompt.size() * sizeof(float));
    std::string bytes(prompt.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), prompt.data(), bytes.size());
    return bytes;
}

PocketTtsVoiceData decodeVoiceFile(std::string_view bytes) {
    const auto frames = voiceFileFrames(bytes.size());
    std::vector<float> prompt(static_cast<std::size_t>(frames) * frameValues);
    std::memcpy(prompt.data(), bytes.data(), prompt.size() * sizeof(float));
    return PocketTtsVoiceData(std::move(prompt), frames, std::nullopt);
}

}  // namespace korvane::PocketTtsVoiceCloner
