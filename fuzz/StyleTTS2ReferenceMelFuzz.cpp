// Links: korvane
// The decoded samples of a reference recording, any float values, through the StyleTTS2 mel
// extractor. The input is the samples as little-endian 32-bit floats (a trailing partial value is
// dropped).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2MelExtractor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto extractor = korvane::StyleTTS2MelExtractor::standard();
    std::vector<float> samples(size / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), data, samples.size() * sizeof(float));
    const auto result = extractor.compute(samples);
    FUZZ_CHECK(result.frames == static_cast<std::int64_t>(samples.size() / 300 + 1));
    FUZZ_CHECK(result.mel.size() == static_cast<std::size_t>(result.frames) * 80);
    // Moderate samples cannot overflow a frame's energy, so every value is a number.
    const bool moderate = std::all_of(samples.begin(), samples.end(), [](float v) { return std::isfinite(v) && std::abs(v) <= 1e6f; });
    if (moderate) FUZZ_CHECK(std::all_of(result.mel.begin(), result.mel.end(), [](float v) { return std::isfinite(v); }));
    return 0;
}
