// Links: korvane
// The streaming recognizer's settings and what it is fed: three doubles (minimum, chunk and
// maximum seconds), a language text up to the first newline, then the samples as little-endian
// floats, fed in pieces whose lengths the first bytes set. The recognizer has no models, so every
// transcription fails after the spectrogram is made; thresholds, the cut and the state they leave
// must hold whatever the numbers. A piece holding a NaN, an infinity or a far too large sample is
// refused whole.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "korvane/asr/qwen3/Qwen3AsrError.h"
#include "korvane/asr/qwen3/Qwen3AsrManager.h"
#include "korvane/asr/qwen3/Qwen3StreamingManager.h"
#include "korvane/shared/FiniteAudio.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 24) return 0;
    double values[3];
    std::memcpy(values, data, sizeof values);
    const auto rest = fuzzsupport::sections(fuzzsupport::text(data + 24, size - 24), "\n", 2);
    korvane::Qwen3StreamingConfig config{values[0], values[1], values[2], korvane::Qwen3AsrConfig::languageFrom(rest[0])};

    auto asr = std::make_shared<korvane::Qwen3AsrManager>();
    std::unique_ptr<korvane::Qwen3StreamingManager> streaming;
    try {
        streaming = std::make_unique<korvane::Qwen3StreamingManager>(asr, config);
    } catch (const std::invalid_argument& error) {
        fuzzsupport::expected(error);
        return 0;
    }
    std::vector<float> samples(rest[1].size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), rest[1].data(), samples.size() * sizeof(float));
    // At most 16 pieces, each up to about 1 s of the samples.
    for (std::size_t piece = 0; piece < 16 && piece < rest[1].size(); ++piece) {
        const std::size_t length =
            std::min<std::size_t>(samples.size(), static_cast<std::size_t>(static_cast<std::uint8_t>(rest[1][piece])) * 64);
        const double before = streaming->currentAudioDuration();
        try {
            streaming->addAudio(std::span<const float>(samples.data(), length));
        } catch (const korvane::Qwen3AsrError& error) {
            fuzzsupport::expected(error);
        } catch (const korvane::NonFiniteAudioError& error) {
            FUZZ_CHECK(error.index() < length && !(std::fabs(samples[error.index()]) <= korvane::maxSampleMagnitude));
            FUZZ_CHECK(streaming->currentAudioDuration() == before);  // refused whole
        }
        FUZZ_CHECK(streaming->currentAudioDuration() >= 0);
        FUZZ_CHECK(streaming->currentAudioDuration() <= before + static_cast<double>(length) / 16000 + 1e-9);
        FUZZ_CHECK(streaming->currentTranscript().empty());
    }
    try {
        const auto final = streaming->finish();
        FUZZ_CHECK(final.isFinal && final.transcript.empty());
        FUZZ_CHECK(streaming->currentAudioDuration() == 0);
    } catch (const korvane::Qwen3AsrError& error) {
        fuzzsupport::expected(error);
    }
    return 0;
}
