#include "korvane/asr/cohere/CohereMelSpectrogram.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "korvane/shared/FrontEndLimits.h"
#include "platform/dsp/Vector.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace {

// Slaney's scale in single precision: linear below 1 kHz (15 mel), logarithmic above.
constexpr float linearStep = 200.0f / 3.0f;
constexpr float logStep = 0.068751775f;  // ln(6.4) / 27

float melOf(float hz) {
    return hz < 1000.0f ? hz / linearStep : 15.0f + std::log(hz / 1000.0f) / logStep;
}
float hzOf(float mel) {
    return mel < 15.0f ? mel * linearStep : 1000.0f * std::exp((mel - 15.0f) * logStep);
}

// The FFT size a configuration needs, refused when the real FFT cannot have it or it or the
// filter bank would pass the front ends' limits. No bands, no rate, a frequency range that is
// not one, or a constant that is not a number would give an empty or all-NaN spectrogram.
int checkedFftSize(const CohereMelSpectrogram::Config& config) {
    const auto refuse = [](const std::string& what) { throw std::invalid_argument("CohereMelSpectrogram: " + what); };
    const std::pair<const char*, int> positive[] = {
        {"sampleRate", config.sampleRate}, {"nMels", config.nMels}, {"hopLength", config.hopLength}};
    for (const auto& [name, value] : positive)
        if (value < 1) refuse(std::string(name) + " must be at least 1, not " + std::to_string(value));
    const std::pair<const char*, float> finite[] = {{"fMin", config.fMin},
                                                    {"fMax", config.fMax},
                                                    {"preemph", config.preemph},
                                                    {"magPower", config.magPower},
                                                    {"logZeroGuard", config.logZeroGuard},
                                                    {"cmvnEpsilon", config.cmvnEpsilon}};
    for (const auto& [name, value] : finite)
        if (!std::isfinite(value))
            refuse(std::string(name) + " must be a finite number, not " + platform::text::shortestDescription(value));
    if (!(config.fMin >= 0 && config.fMin < config.fMax)) {
        refuse("the frequency range " + platform::text::shortestDescription(config.fMin) + " to " +
               platform::text::shortestDescription(config.fMax) + " Hz must start at 0 or above and end above its start");
    }
    std::int64_t size = 1;
    while (size < config.winLength) size *= 2;
    if (size > FrontEndLimits::maximumFftSize || !platform::dsp::RealFft::supportsLength(static_cast<std::size_t>(size))) {
        throw std::invalid_argument("CohereMelSpectrogram: no FFT of size " + std::to_string(size) + " for a window of " +
                                    std::to_string(config.winLength) + " samples (the limit is " +
                                    std::to_string(FrontEndLimits::maximumFftSize) + ")");
    }
    if (const auto values = FrontEndLimits::filterbankValues(config.nMels, size); values > FrontEndLimits::maximumFilterbankValues) {
        throw std::invalid_argument("CohereMelSpectrogram: " + std::to_string(config.nMels) + " bands make a filter bank of " +
                                    std::to_string(values) + " weights, above the limit of " +
                                    std::to_string(FrontEndLimits::maximumFilterbankValues));
    }
    return static_cast<int>(size);
}

std::vector<std::vector<float>> slaneyMelFilter(int sampleRate, int nFFT, int nMels, float fMin, float fMax) {
    const std::size_t bins = static_cast<std::size_t>(nFFT / 2 + 1);
    std::vector<float> frequencies(bins);
    for (std::size_t k = 0; k < bins; ++k)
        frequencies[k] = static_cast<float>(sampleRate) * static_cast<float>(k) / static_cast<float>(nFFT);
    const float melLow = melOf(fMin), melHigh = melOf(fMax);
    std::vector<float> hz(static_cast<std::size_t>(std::max(nMels, 0)) + 2);
    for (std::size_t j = 0; j < hz.size(); ++j) {
        hz[j] = hzOf(melLow + static_cast<float>(j) * (melHigh - melLow) / static_cast<float>(nMels + 1));
    }
    std::vector<std::vector<float>> bank(hz.size() - 2, std::vector<float>(bins, 0.0f));
    for (std::size_t m = 0; m < bank.size(); ++m) {
        const float lower = hz[m], centre = hz[m + 1], upper = hz[m + 2];
        for (std::size_t k = 0; k < bins; ++k) {
            const float f = frequencies[k];
            if (f < lower || f > upper) continue;
            bank[m][k] = f <= centre ? (f - lower) / std::max(centre - lower, 1e-10f) : (upper - f) / std::max(upper - centre, 1e-10f);
        }
        // Equal area for every filter.
        const float width = upper - lower;
        const float scale = width <= 1e-10f ? 2e10f : 2.0f / width;
        for (float& w : bank[m]) w *= scale;
    }
    return bank;
}

}  // namespace

CohereMelSpectrogram::CohereMelSpectrogram(Config config)
    : config_(config), nFFT_(checkedFftSize(config)), fft_(static_cast<std::size_t>(nFFT_)) {
    window_.assign(static_cast<std::size_t>(nFFT_), 0.0f);
    const int offset = (nFFT_ - config_.winLength) / 2;
    for (int n = 0; n < config_.winLength; ++n) {
        const double phase = 2.0 * std::numbers::pi * n / (config_.winLength - 1);
        window_[static_cast<std::size_t>(offset + n)] = static_cast<float>(0.5 * (1.0 - std::cos(phase)));
    }
    filterBank_ = slaneyMelFilter(config_.sampleRate, nFFT_, config_.nMels, config_.fMin, config_.fMax);
    // Only the bins under each triangle are summed.
    for (const auto& row : filterBank_) {
        const auto first = std::find_if(row.begin(), row.end(), [](float w) { return w != 0.0f; });
        const auto last = std::find_if(row.rbegin(), row.rend(), [](float w) { return w != 0.0f; }).base();
        bands_.push_back(first < last ? Band{static_cast<std::size_t>(first - row.begin()), static_cast<std::size_t>(last - row.begin())}
                                      : Band{});
    }
}

int CohereMelSpectrogram::validFrameCount(std::int64_t sampleCount) const {
    return static_cast<int>(std::max<std::int64_t>(sampleCount, 0) / config_.hopLength);
}

CohereMelSpectrogram::Output CohereMelSpectrogram::compute(std::span<const float> audio) {
    const std::size_t n = audio.size();
    const auto fftSize = static_cast<std::size_t>(nFFT_);
    const std::size_t pad = fftSize / 2;
    std::vector<float> padded(n + 2 * pad, 0.0f);
    if (config_.preemph != 0.0f && n >= 2) {
        padded[pad] = audio[0];
        platform::dsp::scaleAdd(audio.data(), -config_.preemph, audio.data() + 1, padded.data() + pad + 1, n - 1);
    } else {
        std::copy(audio.begin(), audio.end(), padded.begin() + static_cast<std::ptrdiff_t>(pad));
    }

    const auto hop = static_cast<std::size_t>(config_.hopLength);
    const std::size_t frames = (padded.size() - fftSize) / hop + 1;
    const std::size_t bins = fftSize / 2 + 1;
    Output output;
    output.mel.assign(filterBank_.size(), std::vector<float>(frames, 0.0f));
    std::vector<float> frame(fftSize), re(bins), im(bins), power(bins);
    for (std::size_t t = 0; t < frames; ++t) {
        platform::dsp::multiply(padded.data() + t * hop, window_.data(), frame.data(), fftSize);
        fft_.forward(frame.data(), re.data(), im.data());
        platform::dsp::squaredMagnitudes(re.data(), im.data(), power.data(), bins);
        if (config_.magPower != 2.0f) {
            for (float& p : power) p = std::pow(std::sqrt(p), config_.magPower);
        }
        for (std::size_t m = 0; m < filterBank_.size(); ++m) {
            const auto& weights = filterBank_[m];
            float sum = 0.0f;
            for (std::size_t k = bands_[m].first; k < bands_[m].end; ++k) sum += weights[k] * power[k];
            output.mel[m][t] = std::log(config_.logZeroGuard + sum);
        }
    }

    output.validFrames = validFrameCount(static_cast<std::int64_t>(n));
    const auto valid = static_cast<std::size_t>(output.validFrames);
    if (valid > 1) normalise(output, valid);
    for (auto& row : output.mel) std::fill(row.begin() + static_cast<std::ptrdiff_t>(valid), row.end(), 0.0f);
    return output;
}

void CohereMelSpectrogram::normalise(Output& output, std::size_t frames) const {
    for (auto& row : output.mel) {
        double sum = 0;
        for (std::size_t t = 0; t < frames; ++t) sum += row[t];
        const auto mean = static_cast<float>(sum / static_cast<double>(frames));
        double squares = 0;
        for (std::size_t t = 0; t < frames; ++t) squares += static_cast<double>(row[t] - mean) * static_cast<double>(row[t] - mean);
        float deviation = static_cast<float>(std::sqrt(squares / static_cast<double>(frames - 1)));
        if (!std::isfinite(deviation)) deviation = 0.0f;
        const float divisor = config_.cmvnEpsilon + deviation;
        for (std::size_t t = 0; t < frames; ++t) row[t] = (row[t] - mean) / divisor;
    }
}

CohereMelSpectrogram::Padded CohereMelSpectrogram::padOrTruncate(std::vector<std::vector<float>> mel, int validFrames, int fixedFrames) {
    if (mel.empty()) return {std::move(mel), 0};
    const int featureLength = std::min(validFrames, fixedFrames);
    const auto fixed = static_cast<std::size_t>(std::max(fixedFrames, 0));
    if (mel.front().size() != fixed) {
        for (auto& row : mel) row.resize(fixed, 0.0f);
    }
    return {std::move(mel), featureLength};
}

}  // namespace korvane
