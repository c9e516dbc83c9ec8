#include "korvane/shared/FiniteAudio.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/PcmBuffer.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace {

// False for NaN too: a comparison with NaN never holds.
bool usable(float sample) {
    return std::fabs(sample) <= maxSampleMagnitude;
}

std::string describe(std::size_t index, float value) {
    const std::string sample = "Audio sample " + std::to_string(index);
    if (!std::isfinite(value)) return sample + " is not a finite number";
    return sample + " is " + platform::text::shortestDescription(value) + ", too large to analyse: a sample's magnitude is at most " +
           std::to_string(static_cast<long long>(maxSampleMagnitude)) + " (full scale is 1)";
}

}  // namespace

NonFiniteAudioError::NonFiniteAudioError(std::size_t index, float value) : Error(describe(index, value)), index_(index) {}

std::optional<std::size_t> firstUnusableSample(std::span<const float> samples) {
    // Blocks without an early exit, so the common all-good case runs in vectors.
    constexpr std::size_t block = 1024;
    for (std::size_t start = 0; start < samples.size(); start += block) {
        const auto part = samples.subspan(start, std::min(block, samples.size() - start));
        bool bad = false;
        for (float sample : part) bad |= !usable(sample);
        if (!bad) continue;
        for (std::size_t i = 0;; ++i)
            if (!usable(part[i])) return start + i;
    }
    return std::nullopt;
}

void requireFiniteAudio(std::span<const float> samples, std::size_t firstIndex) {
    if (const auto bad = firstUnusableSample(samples)) throw NonFiniteAudioError(firstIndex + *bad, samples[*bad]);
}

void requireFiniteFrames(const platform::audio::PcmBuffer& buffer, std::size_t firstFrame) {
    std::uint32_t frames = buffer.frameLength();
    std::vector<float> channel(frames);
    std::optional<float> bad;
    // Each channel is searched only up to the earliest bad frame found so far.
    for (std::uint32_t c = 0; c < buffer.format().channelCount && frames > 0; ++c) {
        buffer.copyChannel(c, channel.data(), frames);
        if (const auto found = firstUnusableSample({channel.data(), frames})) {
            frames = static_cast<std::uint32_t>(*found);
            bad = channel[*found];
        }
    }
    if (bad) throw NonFiniteAudioError(firstFrame + frames, *bad);
}

std::size_t silenceUnusableSamples(std::span<float> samples) {
    std::size_t replaced = 0;
    for (float& sample : samples) {
        if (usable(sample)) continue;
        sample = 0;
        ++replaced;
    }
    return replaced;
}

}  // namespace korvane
