#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "korvane/tts/pockettts/assets/PocketTtsVoiceData.h"

namespace platform::ml {
class Model;
}

// Voice cloning: a short recording, fitted to ten seconds and run once through the voice encoder,
// becomes the prompt frames of a voice. Cloned voices are stored as headerless files of
// little-endian 32-bit floats, 1024 to a frame. Every failure of its own is
// PocketTTSError::processingFailed; errors of the model runtime and the file system pass through.
namespace korvane::PocketTtsVoiceCloner {

inline constexpr std::int64_t sampleRate = 24000;
inline constexpr std::int64_t frameSize = 1920;  // one encoder frame: 80 ms
inline constexpr std::int64_t encoderInputSamples = 240000;
inline constexpr std::int64_t maxVoiceFrames = encoderInputSamples / frameSize;
inline constexpr double minDurationSeconds = 1.0;
inline constexpr double maxDurationSeconds = 10.0;

// The whole recording decoded to 24 kHz mono; longer ones are cut to their first ten seconds.
PocketTtsVoiceData cloneVoice(const std::filesystem::path& recording, const platform::ml::Model& encoder);
// Mono samples at 24 kHz.
PocketTtsVoiceData cloneVoice(std::span<const float> samples, const platform::ml::Model& encoder);

// Replaces the file atomically. A prompt that no voice file can hold (empty, not whole frames of
// 1024, more than 125 frames) is refused and nothing is written.
void saveVoice(const PocketTtsVoiceData& voice, const std::filesystem::path& file);
PocketTtsVoiceData loadVoice(const std::filesystem::path& file);

// The voice file's bytes, and the voice they hold; the size rules of saveVoice and loadVoice.
std::string encodeVoiceFile(const PocketTtsVoiceData& voice);
PocketTtsVoiceData decodeVoiceFile(std::string_view bytes);
// The frames a voice file of that many bytes holds; a size no voice has is refused.
std::int64_t voiceFileFrames(std::uint64_t byteCount);

}  // namespace korvane::PocketTtsVoiceCloner
