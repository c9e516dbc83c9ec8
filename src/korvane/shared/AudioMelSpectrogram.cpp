#include "korvane/shared/AudioMelSpectrogram.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "korvane/shared/FrontEndLimits.h"
#include "platform/dsp/Fft.h"
#include "platform/dsp/Vector.h"

namespace korvane {

namespace {

// Slaney mel scale, single precision: linear below 1 kHz, logarithmic above.
constexpr float kFSp = 66.666664f;          // 200 / 3
constexpr float kMinLogHz = 1000.0f;
constexpr float kMinLogMel = 15.000001f;    // 1000 / kFSp
constexpr float kLogStep = 0.068751775f;    // ln(6.4) / 27

float hzToMel(float hz) { return hz >= kMinLogHz ? kMinLogMel + std::log(hz / kMinLogHz) / kLogStep : hz / kFSp; }

float melToHz(float mel) { return mel >= kMinLogMel ? std::exp((mel - kMinLogMel) * kLogStep) * kMinLogHz : mel * kFSp; }

// A window longer than the transform would be written past the frame, a hop of 0 divides by
// zero, and a size or rate below 1 leaves the filterbank without a meaning.
const AudioMelSpectrogram::Parameters& checked(const AudioMelSpectrogram::Parameters& p) {
    const auto refuse = [](const std::string& what) { throw std::invalid_argument("AudioMelSpectrogram: " + what); };
    const std::pair<const char*, int> positive[] = {
        {"sampleRate", p.sampleRate}, {"nMels", p.nMels}, {"hopLength", p.hopLength}, {"winLength", p.winLength}};
    for (const auto& [name, value] : positive)
        if (value < 1) refuse(std::string(name) + " must be at least 1, not " + std::to_string(value));
    if (p.winLength > p.nFFT)
        refuse("winLength " + std::to_string(p.winLength) + " is longer than the transform (nFFT " + std::to_string(p.nFFT) + ")");
    // Sizes from model metadata must not make the transform or the filterbank allocate without bound.
    if (p.nFFT > FrontEndLimits::maximumFftSize)
        refuse("nFFT " + std::to_string(p.nFFT) + " is above the limit of " + std::to_string(FrontEndLimits::maximumFftSize));
    if (const auto values = FrontEndLimits::filterbankValues(p.nMels, p.nFFT); values > FrontEndLimits::maximumFilterbankValues)
        refuse("nMels " + std::to_string(p.nMels) + " makes a filterbank of " + std::to_string(values) + " weights, above the limit of " +
               std::to_string(FrontEndLimits::maximumFilterbankValues));
    return p;
}

}  // namespace

AudioMelSpectrogram::AudioMelSpectrogram(const Parameters& parameters)
    : sampleRate_(checked(parameters).sampleRate),
      nFFT_(parameters.nFFT),
      hopLength_(parameters.hopLength),
      winLength_(parameters.winLength),
      fMax_(static_cast<float>(parameters.sampleRate) * 0.5f),
      preemph_(parameters.preemph),
      logFloor_(parameters.logFloor),
      logFloorMode_(parameters.logFloorMode),
      nMels_(parameters.nMels),
      padTo_(std::max(1, parameters.padTo)),
      windowPeriodic_(parameters.windowPeriodic) {
    hannWindow_ = createHannWindow(winLength_, windowPeriodic_);
    melFilterbank_ = createMelFilterbank(nFFT_, nMels_, sampleRate_, fMin_, fMax_);
    const std::size_t bins = static_cast<std::size_t>(nFFT_ / 2 + 1);
    for (const auto& row : melFilterbank_) {
        melFilterbankFlat_.insert(melFilterbankFlat_.end(), row.begin(), row.end());
        // Only the bins under the triangle: adding the zero products outside
        // it would not change a single bit of the sum.
        auto first = std::find_if(row.begin(), row.end(), [](float w) { return w != 0.0f; });
        auto last = std::find_if(row.rbegin(), row.rend(), [](float w) { return w != 0.0f; }).base();
        const auto start = static_cast<std::size_t>(first - row.begin());
        bands_.push_back({start, first < last ? static_cast<std::size_t>(last - first) : 0});
    }
    if (platform::dsp::RealFft::supportsLength(static_cast<std::size_t>(std::max(nFFT_, 0))))
        fftSetup_ = std::make_unique<platform::dsp::RealFft>(static_cast<std::size_t>(nFFT_));
    frame_.assign(static_cast<std::size_t>(std::max(nFFT_, 0)), 0.0f);
    powerSpec_.assign(bins, 0.0f);
    energies_.assign(static_cast<std::size_t>(nMels_), 0.0f);
}

AudioMelSpectrogram::~AudioMelSpectrogram() = default;

std::vector<float> AudioMelSpectrogram::createHannWindow(int length, bool periodic) {
    if (length <= 0) return {};
    const auto d = static_cast<float>(periodic ? length : length - 1);
    std::vector<float> window(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n) window[n] = (1.0f - std::cos(static_cast<float>(n) * 6.283185f / d)) * 0.5f;
    return window;
}

std::vector<std::vector<float>> AudioMelSpectrogram::createMelFilterbank(int nFFT, int nMels, int sampleRate,
                                                                         float fMin, float fMax) {
    const float melMin = hzToMel(fMin), melMax = hzToMel(fMax);
    std::vector<float> hz(static_cast<std::size_t>(nMels + 2));
    for (int i = 0; i < nMels + 2; ++i)
        hz[i] = melToHz(melMin + ((melMax - melMin) * static_cast<float>(i)) / static_cast<float>(nMels + 1));
    const int bins = nFFT / 2 + 1;
    std::vector<float> frequency(static_cast<std::size_t>(bins));
    for (int k = 0; k < bins; ++k)
        frequency[k] = (static_cast<float>(sampleRate) * static_cast<float>(k)) / static_cast<float>(nFFT);

    std::vector<std::vector<float>> bank(static_cast<std::size_t>(nMels), std::vector<float>(static_cast<std::size_t>(bins), 0.0f));
    for (int m = 0; m < nMels; ++m) {
        const float l = hz[m], c = hz[m + 1], r = hz[m + 2];
        const float enorm = 2.0f / (r - l);
        for (int k = 0; k < bins; ++k) {
            const float f = frequency[k];
            if (l <= f && f < c) bank[m][k] = (enorm * (f - l)) / (c - l);
            else if (c <= f && f <= r) bank[m][k] = (enorm * (r - f)) / (r - c);
        }
    }
    return bank;
}

void AudioMelSpectrogram::computePowerSpectrumInPlace() {
    if (!fftSetup_) return;
    fftSetup_->powerSpectrum(frame_.data(), powerSpec_.data());
}

std::vector<float> AudioMelSpectrogram::computePowerSpectrum(std::span<const float> frame) {
    const std::size_t bins = static_cast<std::size_t>(nFFT_ / 2 + 1);
    std::vector<float> power(bins, 0.0f);
    if (!fftSetup_) return power;
    std::vector<float> input(static_cast<std::size_t>(nFFT_), 0.0f);
    std::copy_n(frame.begin(), std::min(frame.size(), input.size()), input.begin());
    fftSetup_->powerSpectrum(input.data(), power.data());
    return power;
}

std::vector<float> AudioMelSpectrogram::applyMelFilterbank(std::span<const float> powerSpec) const {
    std::vector<float> energies(melFilterbank_.size(), 0.0f);
    for (std::size_t m = 0; m < melFilterbank_.size(); ++m) {
        const auto& weights = melFilterbank_[m];
        const std::size_t n = std::min(weights.size(), powerSpec.size());
        float sum = 0.0f;
        for (std::size_t k = 0; k < n; ++k) sum += weights[k] * powerSpec[k];
        energies[m] = sum;
    }
    return energies;
}

float AudioMelSpectrogram::logOf(float energy) const {
    return logFloorMode_ == LogFloorMode::additive ? std::log(energy + logFloor_) : std::log(std::max(energy, logFloor_));
}

AudioMelSpectrogram::FlatResult AudioMelSpectrogram::emptyResult() const {
    return {std::vector<float>(static_cast<std::size_t>(nMels_), 0.0f), 0, 1};
}

std::vector<float> AudioMelSpectrogram::padAndEmphasise(std::span<const float> audio, float lastAudioSample,
                                                        std::size_t pad, bool alwaysEmphasise) const {
    const std::size_t count = audio.size();
    std::vector<float> x(count + 2 * pad, padValue_);
    if (alwaysEmphasise || preemph_ != 0.0f) {
        x[pad] = audio[0] - lastAudioSample * preemph_;
        if (count > 1) platform::dsp::scaleAdd(audio.data(), -preemph_, audio.data() + 1, x.data() + pad + 1, count - 1);
    } else {
        std::copy(audio.begin(), audio.end(), x.begin() + static_cast<std::ptrdiff_t>(pad));
    }
    return x;
}

void AudioMelSpectrogram::melEnergies(const std::vector<float>& x, long long start) {
    std::fill(frame_.begin(), frame_.end(), 0.0f);
    const long long offset = (nFFT_ - winLength_) / 2;
    const long long s = start + offset;
    const long long length = std::min(static_cast<long long>(x.size()) - s, static_cast<long long>(winLength_));
    if (length > 0)
        platform::dsp::multiply(x.data() + s, hannWindow_.data(), frame_.data() + offset, static_cast<std::size_t>(length));
    computePowerSpectrumInPlace();
    for (std::size_t m = 0; m < bands_.size(); ++m) {
        const float* weights = melFilterbankFlat_.data() + m * powerSpec_.size() + bands_[m].first;
        const float* power = powerSpec_.data() + bands_[m].first;
        float sum = 0.0f;
        for (std::size_t k = 0; k < bands_[m].count; ++k) sum += weights[k] * power[k];
        energies_[m] = sum;
    }
}

AudioMelSpectrogram::FlatResult AudioMelSpectrogram::computeFlat(std::span<const float> audio, float lastAudioSample) {
    const long long count = static_cast<long long>(audio.size());
    const long long pad = nFFT_ / 2;
    const long long padded = count + 2 * pad;
    const long long melLength = (padded - winLength_) / hopLength_ + 1;
    if (melLength < 1 || count == 0) return emptyResult();
    const long long numFrames = padTo_ * ((melLength - 1) / padTo_ + 1);

    const std::vector<float> x = padAndEmphasise(audio, lastAudioSample, static_cast<std::size_t>(pad), true);
    std::vector<float> mel(static_cast<std::size_t>(nMels_ * numFrames), 0.0f);
    for (long long i = 0; i < melLength; ++i) {
        melEnergies(x, i * hopLength_);
        for (int j = 0; j < nMels_; ++j) mel[static_cast<std::size_t>(j * numFrames + i)] = logOf(energies_[j]);
    }
    return {std::move(mel), static_cast<int>(melLength), static_cast<int>(numFrames)};
}

AudioMelSpectrogram::FlatResult AudioMelSpectrogram::computeFlatTransposed(std::span<const float> audio,
                                                                           float lastAudioSample,
                                                                           PaddingMode paddingMode,
                                                                           std::optional<int> expectedFrameCount) {
    const long long count = static_cast<long long>(audio.size());
    const bool center = paddingMode == PaddingMode::center;
    const long long fromAudio = center ? (count + 2 * (nFFT_ / 2) - winLength_) / hopLength_ + 1
                                       : std::max(0LL, (count - nFFT_) / hopLength_ + 1);
    const long long n = expectedFrameCount ? *expectedFrameCount : fromAudio;
    if (n < 1 || count == 0) return emptyResult();
    const long long numFrames = padTo_ * ((n + padTo_ - 1) / padTo_);

    const std::size_t pad = center ? static_cast<std::size_t>(nFFT_ / 2) : 0;
    const std::vector<float> x = padAndEmphasise(audio, lastAudioSample, pad, false);
    std::vector<float> mel(static_cast<std::size_t>(nMels_ * numFrames), 0.0f);
    for (long long i = 0; i < n; ++i) {
        melEnergies(x, i * hopLength_);
        float* row = mel.data() + i * nMels_;
        for (int j = 0; j < nMels_; ++j) row[j] = logOf(energies_[j]);
    }
    return {std::move(mel), static_cast<int>(n), static_cast<int>(numFrames)};
}

AudioMelSpectrogram::NestedResult AudioMelSpectrogram::compute(const std::vector<float>& audio) {
    const long long count = static_cast<long long>(audio.size());
    const long long melLength = (count - winLength_) / hopLength_ + 1;
    if (melLength < 1) return {{}, 0};
    std::vector<std::vector<float>> bands(static_cast<std::size_t>(nMels_), std::vector<float>(static_cast<std::size_t>(melLength)));
    for (long long i = 0; i < melLength; ++i) {
        std::vector<float> frame(static_cast<std::size_t>(nFFT_), 0.0f);
        for (long long t = 0; t < winLength_ && i * hopLength_ + t < count; ++t)
            frame[static_cast<std::size_t>(t)] = audio[static_cast<std::size_t>(i * hopLength_ + t)] * hannWindow_[static_cast<std::size_t>(t)];
        const std::vector<float> energies = applyMelFilterbank(computePowerSpectrum(frame));
        for (int j = 0; j < nMels_; ++j) bands[j][static_cast<std::size_t>(i)] = logOf(energies[j]);
    }
    return {{std::move(bands)}, static_cast<int>(melLength)};
}

}  // namespace korvane
