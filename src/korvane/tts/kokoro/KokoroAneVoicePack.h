#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "korvane/tts/kokoro/KokoroAneConstants.h"

namespace korvane {

// A voice's style table: 510 rows of 256 floats, one row per phoneme-sequence length. The
// first 128 values of a row are the timbre style, the last 128 the prosody style. Copies share
// the table.
class KokoroAneVoicePack {
public:
    static constexpr std::size_t elementCount =
        static_cast<std::size_t>(KokoroAneConstants::voicePackRows * KokoroAneConstants::voicePackCols);
    // The voice file: the table as little-endian 32-bit floats, nothing else.
    static constexpr std::size_t fileSize = elementCount * sizeof(float);
    static constexpr std::size_t styleLength = static_cast<std::size_t>(KokoroAneConstants::voicePackCols / 2);

    // Throws KokoroAneError::invalidVoicePack unless it holds exactly elementCount values.
    explicit KokoroAneVoicePack(std::vector<float> storage);

    // Throws KokoroAneError (voicePackMissing, invalidVoicePack) and the file system's errors.
    // The size is checked before anything is read.
    static KokoroAneVoicePack load(const std::filesystem::path& file);
    // A voice file's bytes.
    static KokoroAneVoicePack fromBytes(std::string_view bytes);

    struct Style {
        std::vector<float> styleS;       // for the duration and prosody stages
        std::vector<float> styleTimbre;  // for the noise and vocoder stages
    };
    // The row of a phoneme string of `length` characters: length − 1, kept within 0...509.
    Style slice(std::int64_t length) const;

    const std::vector<float>& storage() const { return *storage_; }

private:
    std::shared_ptr<const std::vector<float>> storage_;
};

}  // namespace korvane
