#include "korvane/asr/qwen3/Qwen3MelSpectrogram.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane {

namespace {

constexpr std::size_t fftSize = Qwen3MelSpectrogram::nFFT;
constexpr std::size_t bins = Qwen3MelSpectrogram::frequencyBins;
constexpr std::size_t bands = Qwen3MelSpectrogram::nMels;

float melOf(float hz) {
    return 2595.0f * std::log10(1.0f + hz / 700.0f);
}

float hzOf(float mel) {
    return 700.0f * (std::pow(10.0f, mel / 2595.0f) - 1.0f);
}

}  // namespace

std::vector<float> Qwen3MelSpectrogram::createPeriodicHannWindow(int length) {
    std::vector<float> window(static_cast<std::size_t>(std::max(length, 0)));
    for (std::size_t n = 0; n < window.size(); ++n) {
        window[n] = (1.0f - std::cos(6.283185f * static_cast<float>(n) / static_cast<float>(length))) * 0.5f;
    }
    return window;
}

std::vector<float> Qwen3MelSpectrogram::createMelFilterbank(int nFFT, int nMels, int sampleRate, float fMin, float fMax) {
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

Qwen3MelSpectrogram::Qwen3MelSpectrogram()
    : hannWindow_(createPeriodicHannWindow(nFFT)),
      melFilterbankFlat_(createMelFilterbank(nFFT, nMels, sampleRate, 0.0f, 8000.0f)),
      dft_(2 * bins * fftSize) {
    const float step = static_cast<float>(-2.0 * 3.14159265358979323846 / nFFT);
    for (std::size_t k = 0; k < bins; ++k) {
        for (std::size_t n = 0; n < fftSize; ++n) {
            const float angle = (static_cast<float>(k) * step) * static_cast<float>(n);
            dft_[k * fftSize + n] = std::cos(angle);
            dft_[(bins + k) * fftSize + n] = std::sin(angle);
        }
    }
}

std::vector<std::vector<float>> Qwen3MelSpectrogram::compute(std::span<const float> audio) {
    const std::size_t n = audio.size();
    if (n < static_cast<std::size_t>(hopLength)) return {};
    const std::size_t frames = n / hopLength;

    frames_.resize(frames * fftSize);
    for (std::size_t t = 0; t < frames; ++t) {
        const std::size_t start = t * hopLength;
        const std::size_t available = std::min(fftSize, n - start);
        float* row = frames_.data() + t * fftSize;
        for (std::size_t j = 0; j < available; ++j) row[j] = audio[start + j] * hannWindow_[j];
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
    mel_.resize(frames * bands);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, bands, bins, 1.0f, power_.data(), bins, melFilterbankFlat_.data(), bins,
                0.0f, mel_.data(), bands);

    float loudest = -std::numeric_limits<float>::infinity();
    for (float& v : mel_) {
        v = std::log10(std::clamp(v, 1e-10f, std::numeric_limits<float>::max()));
        loudest = std::max(loudest, v);
    }
    const float floor = loudest - 8.0f;
    std::vector<std::vector<float>> result(bands, std::vector<float>(frames));
    for (std::size_t t = 0; t < frames; ++t) {
        const float* row = mel_.data() + t * bands;
        for (std::size_t m = 0; m < bands; ++m) result[m][t] = (std::max(row[m], floor) + 4.0f) / 4.0f;
    }
    return result;
}

}  // namespace korvane
