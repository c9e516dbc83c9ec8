#include "korvane/asr/qwen3/Qwen3LogMel.h"

#include <cblas.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "korvane/shared/FiniteAudio.h"
#include "platform/dsp/VectorMath.h"

namespace korvane {

namespace {

constexpr std::size_t fftSize = Qwen3LogMel::nFFT;
constexpr std::size_t bins = Qwen3LogMel::frequencyBins;
constexpr std::size_t bands = Qwen3LogMel::nMels;

float melOf(float hz) {
    return 2595.0f * std::log10(1.0f + hz / 700.0f);
}

float hzOf(float mel) {
    return 700.0f * (std::pow(10.0f, mel / 2595.0f) - 1.0f);
}

// Four lanes at a time in the baseline vector unit; written plainly, these loops stay scalar.
using Floats = float __attribute__((vector_size(16)));
using Ints = std::int32_t __attribute__((vector_size(16)));

Floats maxOf(Floats a, Floats b) {
    const Ints greater = a > b;
    return reinterpret_cast<Floats>((reinterpret_cast<Ints>(a) & greater) | (reinterpret_cast<Ints>(b) & ~greater));
}

// The largest value, at least 1e−10, over independent lanes (a single running maximum is a chain
// of dependent instructions).
float largest(const std::vector<float>& values) {
    constexpr std::size_t lanes = sizeof(Floats) / sizeof(float), chains = 4;
    std::array<Floats, chains> best;
    best.fill(Floats{} + 1e-10f);
    std::size_t i = 0;
    for (; i + chains * lanes <= values.size(); i += chains * lanes) {
        for (std::size_t c = 0; c < chains; ++c) {
            Floats v;
            std::memcpy(&v, values.data() + i + c * lanes, sizeof v);
            best[c] = maxOf(best[c], v);
        }
    }
    float result = 1e-10f;
    for (; i < values.size(); ++i) result = std::max(result, values[i]);
    for (const Floats& b : best) {
        for (std::size_t l = 0; l < lanes; ++l) result = std::max(result, b[l]);
    }
    return result;
}

// re[k] = re[k]² + im[k]² for one frame's bins, the imaginary parts following the real ones.
void powerInPlace(float* re) {
    constexpr std::size_t lanes = sizeof(Floats) / sizeof(float);
    const float* im = re + bins;
    std::size_t k = 0;
    for (; k + lanes <= bins; k += lanes) {
        Floats a, b;
        std::memcpy(&a, re + k, sizeof a);
        std::memcpy(&b, im + k, sizeof b);
        a = a * a + b * b;
        std::memcpy(re + k, &a, sizeof a);
    }
    for (; k < bins; ++k) re[k] = re[k] * re[k] + im[k] * im[k];
}

// out[i] = f(in[i], out[i]) four lanes at a time.
template <typename F>
void mapLanes(const float* in, float* out, std::size_t n, F f) {
    constexpr std::size_t lanes = sizeof(Floats) / sizeof(float);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        Floats v, y;
        std::memcpy(&v, in + i, sizeof v);
        std::memcpy(&y, out + i, sizeof y);
        y = f(v, y);
        std::memcpy(out + i, &y, sizeof y);
    }
    if (i < n) {
        Floats v{}, y{};
        std::memcpy(&v, in + i, (n - i) * sizeof(float));
        std::memcpy(&y, out + i, (n - i) * sizeof(float));
        y = f(v, y);
        std::memcpy(out + i, &y, (n - i) * sizeof(float));
    }
}

// out = (max(log10 max(v, 1e−10), floor) + 4) / 4, with the natural logs of v already in out.
// Silence and the clamp map to their exact values, not the logarithm's approximation of them.
void scaleLogs(const float* in, float* out, std::size_t n, float floor) {
    const auto loud = [floor](Floats ln) { return (maxOf(ln * 0.43429448190f, Floats{} + floor) + 4.0f) * 0.25f; };
    // Values at or below 1e−10 have logs at or below −10, and the approximation is far closer
    // than 0.1: above a floor of −9.9 the floor itself clamps them.
    if (floor > -9.9f) return mapLanes(in, out, n, [&](Floats, Floats ln) { return loud(ln); });
    const float quietest = (std::max(std::log10(1e-10f), floor) + 4.0f) / 4.0f;
    mapLanes(in, out, n, [&](Floats v, Floats ln) {
        const Ints quiet = v <= 1e-10f;
        return reinterpret_cast<Floats>((reinterpret_cast<Ints>(Floats{} + quietest) & quiet) |
                                        (reinterpret_cast<Ints>(loud(ln)) & ~quiet));
    });
}

}  // namespace

std::vector<float> Qwen3LogMel::createPeriodicHannWindow(int length) {
    std::vector<float> window(static_cast<std::size_t>(std::max(length, 0)));
    for (std::size_t n = 0; n < window.size(); ++n) {
        window[n] = (1.0f - std::cos(6.283185f * static_cast<float>(n) / static_cast<float>(length))) * 0.5f;
    }
    return window;
}

std::vector<float> Qwen3LogMel::createMelFilterbank(int nFFT, int nMels, int sampleRate, float fMin, float fMax) {
    const std::size_t binCount = static_cast<std::size_t>(nFFT / 2 + 1);
    const std::size_t bandCount = static_cast<std::size_t>(std::max(nMels, 0));
    std::vector<float> frequencies(binCount);
    for (std::size_t k = 0; k < binCount; ++k)
        frequencies[k] = static_cast<float>(sampleRate) * static_cast<float>(k) / static_cast<float>(nFFT);
    const float melMin = melOf(fMin), melMax = melOf(fMax);
    std::vector<float> hz(bandCount + 2);
    for (std::size_t i = 0; i < hz.size(); ++i) {
        hz[i] = hzOf(melMin + (melMax - melMin) * static_cast<float>(i) / static_cast<float>(bandCount + 1));
    }
    std::vector<float> bank(bandCount * binCount, 0.0f);
    for (std::size_t m = 0; m < bandCount; ++m) {
        const float lowerWidth = hz[m + 1] - hz[m], upperWidth = hz[m + 2] - hz[m + 1];
        const float area = 2.0f / (hz[m + 2] - hz[m]);
        for (std::size_t k = 0; k < binCount; ++k) {
            const float lower = (frequencies[k] - hz[m]) / lowerWidth;
            const float upper = (hz[m + 2] - frequencies[k]) / upperWidth;
            bank[m * binCount + k] = std::max(0.0f, std::min(lower, upper)) * area;
        }
    }
    return bank;
}

Qwen3LogMel::Qwen3LogMel()
    : hannWindow_(createPeriodicHannWindow(nFFT)),
      melFilterbankFlat_(createMelFilterbank(nFFT, nMels, sampleRate, 0.0f, 8000.0f)),
      dft_(2 * bins * fftSize) {
    const float step = static_cast<float>(-2.0 * 3.14159265358979323846 / nFFT);
    for (std::size_t k = 0; k < bins; ++k) {
        for (std::size_t n = 0; n < fftSize; ++n) {
            const float angle = (static_cast<float>(k) * step) * static_cast<float>(n);
            dft_[k * fftSize + n] = std::cos(angle) * hannWindow_[n];
            dft_[(bins + k) * fftSize + n] = std::sin(angle) * hannWindow_[n];
        }
    }
}

const std::vector<std::vector<float>>& Qwen3LogMel::compute(std::span<const float> audio) {
    requireFiniteAudio(audio);
    const std::size_t n = audio.size();
    if (n < static_cast<std::size_t>(hopLength)) {
        result_.clear();
        return result_;
    }
    const std::size_t frames = n / hopLength;

    // The window lives in the transform, so the transform reads the frames where they lie: frames
    // `phases` apart start further apart than a frame is long, so each phase's frames are rows of
    // one matrix over the audio. Only the last few frames, which run past the end, are copied and
    // padded.
    constexpr std::size_t hop = hopLength, phases = (fftSize + hop - 1) / hop;
    const std::size_t whole = n < fftSize ? 0 : std::min(frames, (n - fftSize) / hop + 1);
    const auto columns = static_cast<blasint>(2 * bins);
    spectra_.resize(frames * 2 * bins);
    for (std::size_t phase = 0; phase < std::min(phases, whole); ++phase) {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<blasint>((whole - phase + phases - 1) / phases), columns, fftSize,
                    1.0f, audio.data() + phase * hop, phases * hop, dft_.data(), fftSize, 0.0f, spectra_.data() + phase * 2 * bins,
                    static_cast<blasint>(phases * 2 * bins));
    }
    const std::size_t tail = frames - whole;
    frames_.assign(tail * fftSize, 0.0f);
    for (std::size_t t = whole; t < frames; ++t)
        std::copy(audio.data() + t * hop, audio.data() + n, frames_.data() + (t - whole) * fftSize);
    if (tail > 0) {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<blasint>(tail), columns, fftSize, 1.0f, frames_.data(), fftSize,
                    dft_.data(), fftSize, 0.0f, spectra_.data() + whole * 2 * bins, columns);
    }
    const auto rows = static_cast<blasint>(frames);
    // The power takes the real part's place: the filterbank reads it there.
    for (std::size_t t = 0; t < frames; ++t) powerInPlace(spectra_.data() + t * 2 * bins);
    // Band-major, so each band's row is already the vector handed back.
    mel_.resize(bands * frames);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<blasint>(bands), rows, bins, 1.0f, melFilterbankFlat_.data(), bins,
                spectra_.data(), 2 * bins, 0.0f, mel_.data(), rows);

    // log10 is monotonic: the floor follows from the loudest power before any log is taken.
    const float loudest = largest(mel_);
    const float floor = std::log10(std::min(loudest, std::numeric_limits<float>::max())) - 8.0f;
    // Kept from call to call: a fresh result would be allocated and page-faulted each time.
    result_.resize(bands);
    for (std::size_t m = 0; m < bands; ++m) {
        result_[m].resize(frames);
        const float* row = mel_.data() + m * frames;
        platform::dsp::math::log(row, result_[m].data(), frames);
        scaleLogs(row, result_[m].data(), frames, floor);
    }
    return result_;
}

}  // namespace korvane
