#include "korvane/asr/qwen3/Qwen3LogMel.h"

#include <cblas.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

// log10 of positive finite floats: x = 2^e · m with m in [√½, √2), ln m = 2 atanh s with
// s = (m − 1)/(m + 1), |s| < 0.172, whose odd series to s^9 is within float rounding.
Floats log10Of(Floats x) {
    const Ints shifted = reinterpret_cast<Ints>(x) - 0x3f3504f3;  // √½: the mantissa lands in [√½, √2)
    const Floats exponent = __builtin_convertvector(shifted >> 23, Floats);
    const Floats m = reinterpret_cast<Floats>((shifted & 0x007fffff) + 0x3f3504f3);
    const Floats s = (m - 1.0f) / (m + 1.0f), s2 = s * s;
    const Floats series = 1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f))));
    return exponent * 0.30102999566f + (2.0f * 0.43429448190f) * s * series;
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

// out = (max(log10 max(v, 1e−10), floor) + 4) / 4
void log10Scaled(const float* in, float* out, std::size_t n, float floor) {
    constexpr std::size_t lanes = sizeof(Floats) / sizeof(float);
    // Silence and the clamp map to the exact value, not the series' approximation of it.
    const float quietest = (std::max(std::log10(1e-10f), floor) + 4.0f) / 4.0f;
    const auto scaled = [floor, quietest](Floats v) {
        const Floats loud = (maxOf(log10Of(maxOf(v, Floats{} + 1e-10f)), Floats{} + floor) + 4.0f) * 0.25f;
        const Ints quiet = v <= 1e-10f;
        return reinterpret_cast<Floats>((reinterpret_cast<Ints>(Floats{} + quietest) & quiet) | (reinterpret_cast<Ints>(loud) & ~quiet));
    };
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        Floats v;
        std::memcpy(&v, in + i, sizeof v);
        v = scaled(v);
        std::memcpy(out + i, &v, sizeof v);
    }
    if (i < n) {
        Floats v{};
        std::memcpy(&v, in + i, (n - i) * sizeof(float));
        v = scaled(v);
        std::memcpy(out + i, &v, (n - i) * sizeof(float));
    }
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
    const std::size_t n = audio.size();
    if (n < static_cast<std::size_t>(hopLength)) {
        result_.clear();
        return result_;
    }
    const std::size_t frames = n / hopLength;

    // The window lives in the transform, so framing is a plain copy.
    frames_.resize(frames * fftSize);
    for (std::size_t t = 0; t < frames; ++t) {
        const std::size_t start = t * hopLength;
        const std::size_t available = std::min(fftSize, n - start);
        float* row = frames_.data() + t * fftSize;
        std::copy_n(audio.data() + start, available, row);
        std::fill(row + available, row + fftSize, 0.0f);
    }

    // Real and imaginary parts of every frame in one product, then the power spectrum.
    const auto rows = static_cast<blasint>(frames);
    spectra_.resize(frames * 2 * bins);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, 2 * bins, fftSize, 1.0f, frames_.data(), fftSize, dft_.data(), fftSize, 0.0f,
                spectra_.data(), 2 * bins);
    power_.resize(frames * bins);
    for (std::size_t t = 0; t < frames; ++t) {
        const float* re = spectra_.data() + t * 2 * bins;
        const float* im = re + bins;
        float* out = power_.data() + t * bins;
        for (std::size_t k = 0; k < bins; ++k) out[k] = re[k] * re[k] + im[k] * im[k];
    }
    // Band-major, so each band's row is already the vector handed back.
    mel_.resize(bands * frames);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<blasint>(bands), rows, bins, 1.0f, melFilterbankFlat_.data(), bins,
                power_.data(), bins, 0.0f, mel_.data(), rows);

    // log10 is monotonic: the floor follows from the loudest power before any log is taken.
    const float loudest = largest(mel_);
    const float floor = std::log10(std::min(loudest, std::numeric_limits<float>::max())) - 8.0f;
    // Kept from call to call: a fresh result would be allocated and page-faulted each time.
    result_.resize(bands);
    for (std::size_t m = 0; m < bands; ++m) {
        result_[m].resize(frames);
        log10Scaled(mel_.data() + m * frames, result_[m].data(), frames, floor);
    }
    return result_;
}

}  // namespace korvane
