#include "korvane/tts/styletts2/pipeline/StyleTTS2MelExtractor.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "korvane/shared/FrontEndLimits.h"
#include "korvane/tts/styletts2/StyleTTS2Constants.h"
#include "platform/dsp/Vector.h"

namespace korvane {

namespace {

// 6.283185 as a float (0x40C90FDA), a hair below 2π; the window is defined with it.
constexpr float windowTwoPi = 6.283185f;

std::int64_t checkedFft(std::int64_t nFFT) {
    if (nFFT < 2 || nFFT > FrontEndLimits::maximumFftSize || !platform::dsp::RealFft::supportsLength(static_cast<std::size_t>(nFFT)))
        throw std::invalid_argument("StyleTTS2MelExtractor: nFFT " + std::to_string(nFFT) + " is not a power of two from 2 to " +
                                    std::to_string(FrontEndLimits::maximumFftSize));
    return nFFT;
}

float hzToMel(float hz) {
    return 2595.0f * std::log10(1.0f + hz / 700.0f);
}

float melToHz(float mel) {
    return (std::pow(10.0f, mel / 2595.0f) - 1.0f) * 700.0f;
}

}  // namespace

StyleTTS2MelExtractor::StyleTTS2MelExtractor(const Parameters& parameters)
    : nFFT_(checkedFft(parameters.nFFT)),
      winLength_(parameters.winLength),
      hopLength_(parameters.hopLength),
      nMels_(parameters.nMels),
      mean_(parameters.mean),
      std_(parameters.std),
      logEps_(parameters.logEpsilon),
      nFreqBins_(parameters.nFFT / 2 + 1),
      fft_(static_cast<std::size_t>(parameters.nFFT)) {
    const std::int64_t nFFT = parameters.nFFT, winLength = parameters.winLength, hopLength = parameters.hopLength;
    const std::int64_t nMels = parameters.nMels, filterSampleRate = parameters.filterSampleRate;
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    if (winLength < 1 || winLength > nFFT || hopLength < 1 || hopLength > limit || nMels < 1 || nMels > 65536 || filterSampleRate < 1 ||
        filterSampleRate > limit)
        throw std::invalid_argument("StyleTTS2MelExtractor: window " + std::to_string(winLength) + ", hop " + std::to_string(hopLength) +
                                    ", " + std::to_string(nMels) + " bands at " + std::to_string(filterSampleRate) + " Hz");
    if (const auto values = FrontEndLimits::filterbankValues(nMels, nFFT); values > FrontEndLimits::maximumFilterbankValues)
        throw std::invalid_argument("StyleTTS2MelExtractor: " + std::to_string(nMels) + " bands make a filterbank of " +
                                    std::to_string(values) + " weights, above the limit of " +
                                    std::to_string(FrontEndLimits::maximumFilterbankValues));
    window_ = hannWindowPadded(winLength, nFFT);
    const auto rate = static_cast<float>(filterSampleRate);
    melFilterbankFlat_ = htkMelFilterbank(nMels, nFFT, rate, 0.0f, static_cast<float>(filterSampleRate / 2));
}

StyleTTS2MelExtractor StyleTTS2MelExtractor::standard() {
    namespace C = StyleTTS2Constants;
    return StyleTTS2MelExtractor({.nFFT = C::melNFFT,
                                  .winLength = C::melWinLength,
                                  .hopLength = C::melHopLength,
                                  .nMels = C::melNMels,
                                  .filterSampleRate = C::melFilterSampleRate,
                                  .mean = C::melLogMean,
                                  .std = C::melLogStd,
                                  .logEpsilon = C::melLogEpsilon});
}

std::vector<float> StyleTTS2MelExtractor::hannWindowPadded(std::int64_t winLength, std::int64_t nFFT) {
    std::vector<float> window(static_cast<std::size_t>(nFFT), 0.0f);
    const std::int64_t offset = (nFFT - winLength) / 2;
    const auto length = static_cast<float>(winLength);
    for (std::int64_t i = 0; i < winLength; ++i) {
        const float angle = static_cast<float>(i) * windowTwoPi / length;
        window[static_cast<std::size_t>(offset + i)] = (1.0f - std::cos(angle)) * 0.5f;
    }
    return window;
}

std::vector<float> StyleTTS2MelExtractor::htkMelFilterbank(std::int64_t nMels, std::int64_t nFFT, float sampleRate, float fMin,
                                                           float fMax) {
    const auto bins = static_cast<std::size_t>(nFFT / 2 + 1);
    const float step = sampleRate / static_cast<float>(nFFT);
    std::vector<float> frequencies(bins);
    for (std::size_t j = 0; j < bins; ++j) frequencies[j] = static_cast<float>(j) * step;

    const float melMin = hzToMel(fMin);
    const float melMax = hzToMel(fMax);
    const auto bands = static_cast<std::size_t>(nMels);
    std::vector<float> edges(bands + 2);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const float fraction = static_cast<float>(i) / static_cast<float>(bands + 1);
        edges[i] = melToHz(melMin + (melMax - melMin) * fraction);
    }

    std::vector<float> filterbank(bands * bins, 0.0f);
    for (std::size_t b = 0; b < bands; ++b) {
        const float lower = edges[b];
        const float centre = edges[b + 1];
        const float upper = edges[b + 2];
        float* row = filterbank.data() + b * bins;
        for (std::size_t j = 0; j < bins; ++j) {
            const float u = frequencies[j];
            if (u < lower || u > upper) continue;
            float weight;
            if (u <= centre)
                weight = centre - lower > 0.0f ? (u - lower) / (centre - lower) : 0.0f;
            else
                weight = upper - centre > 0.0f ? (upper - u) / (upper - centre) : 0.0f;
            row[j] = weight > 0.0f ? weight : 0.0f;
        }
    }
    return filterbank;
}

std::vector<float> StyleTTS2MelExtractor::reflectPad(std::span<const float> x, std::int64_t pad) {
    if (pad < 0) throw std::invalid_argument("reflectPad: negative pad " + std::to_string(pad));
    const auto p = static_cast<std::size_t>(pad);
    if (p == 0) return {x.begin(), x.end()};
    if (x.empty()) return std::vector<float>(2 * p, 0.0f);
    const std::size_t n = x.size();
    std::vector<float> out;
    out.reserve(n + 2 * p);
    for (std::size_t k = p; k >= 1; --k) out.push_back(x[std::min(k, n - 1)]);
    out.insert(out.end(), x.begin(), x.end());
    for (std::size_t m = 0; m < p; ++m) out.push_back(x[n >= m + 2 ? n - 2 - m : 0]);
    return out;
}

StyleTTS2MelExtractor::Result StyleTTS2MelExtractor::compute(std::span<const float> audio) const {
    const auto length = static_cast<std::size_t>(nFFT_);
    const std::vector<float> padded = reflectPad(audio, nFFT_ / 2);
    if (padded.size() < length) return {};
    const std::size_t frames = (padded.size() - length) / static_cast<std::size_t>(hopLength_) + 1;
    const auto bins = static_cast<std::size_t>(nFreqBins_);
    const auto bands = static_cast<std::size_t>(nMels_);

    // Power spectra of all frames, one row each, then every band sum in one product.
    platform::dsp::RealFft fft = fft_;
    std::vector<float> frame(length);
    std::vector<float> power(frames * bins);
    for (std::size_t t = 0; t < frames; ++t) {
        platform::dsp::multiply(padded.data() + t * static_cast<std::size_t>(hopLength_), window_.data(), frame.data(), length);
        fft.powerSpectrum(frame.data(), power.data() + t * bins);
    }
    Result result;
    result.frames = static_cast<std::int64_t>(frames);
    result.mel.resize(bands * frames);
    // The power rows of more frames than 32 bits count would not fit in memory in the first place.
    const auto rows = static_cast<blasint>(frames);
    const auto columns = static_cast<blasint>(bins);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<blasint>(bands), rows, columns, 1.0f, melFilterbankFlat_.data(),
                columns, power.data(), columns, 0.0f, result.mel.data(), rows);
    for (float& value : result.mel) value = (std::log(logEps_ + value) - mean_) / std_;
    return result;
}

}  // namespace korvane
