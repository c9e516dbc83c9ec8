#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace korvane {

// The package's WAV encoder for synthesized speech.
struct AudioWAV {
    AudioWAV() = delete;

    // A complete RIFF/WAVE image: 44-byte header, 16-bit PCM, one channel. The
    // samples are peak-normalised first; a sample that is not a number is
    // written as 0 and does not count towards the peak.
    static std::vector<std::uint8_t> data(std::span<const float> samples, double sampleRate);
};

}  // namespace korvane
