#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/dsp/Fft.h"

namespace korvane {

// The Cohere models' log-mel front end: pre-emphasis, centred zero-padded frames under a
// symmetric Hann window, a power-of-two real FFT, a Slaney-style filter bank with area
// normalisation, a natural log with an additive guard and per-band normalisation over the valid
// frames only. The window, filter bank and FFT are made once; compute() uses the FFT's work
// area, so one instance serves one caller at a time.
class CohereMelSpectrogram {
public:
    // No defaults: the caller supplies every field.
    struct Config {
        int sampleRate;
        int winLength;  // also decides the FFT size
        int hopLength;
        int nMels;
        float fMin;
        float fMax;
        float preemph;   // 0 switches pre-emphasis off
        float magPower;  // 2 gives a power spectrum
        float logZeroGuard;
        float cmvnEpsilon;
    };

    struct Output {
        std::vector<std::vector<float>> mel;  // nMels rows of numFrames values
        int validFrames = 0;
    };

    struct Padded {
        std::vector<std::vector<float>> mel;
        int featureLength = 0;
    };

    // Throws std::invalid_argument for a sample rate, band count or hop below 1, a constant that
    // is not a finite number, a frequency range that starts below 0 or does not end above its
    // start, a window length whose FFT size the platform's real FFT lacks (below 2 samples) or
    // that passes FrontEndLimits, and a filter bank larger than FrontEndLimits allows.
    explicit CohereMelSpectrogram(Config config);

    const Config& config() const { return config_; }
    // The smallest power of two that is at least winLength; 1 below 2.
    int nFFT() const { return nFFT_; }
    // nFFT values: a symmetric Hann window of winLength samples, centred between zeros.
    const std::vector<float>& window() const { return window_; }
    // nMels rows of nFFT/2 + 1 weights.
    const std::vector<std::vector<float>>& filterBank() const { return filterBank_; }

    Output compute(std::span<const float> audio);
    // max(0, n) / hopLength: the frames that hold real audio.
    int validFrameCount(std::int64_t sampleCount) const;

    // Cuts or zero-extends every row to `fixedFrames` (the first row's length decides);
    // featureLength = min(validFrames, fixedFrames). No rows: unchanged, featureLength 0.
    static Padded padOrTruncate(std::vector<std::vector<float>> mel, int validFrames, int fixedFrames);

private:
    struct Band {
        std::size_t first = 0;  // first bin with a weight
        std::size_t end = 0;    // one past the last
    };

    void normalise(Output& output, std::size_t frames) const;

    Config config_;
    int nFFT_;
    std::vector<float> window_;
    std::vector<std::vector<float>> filterBank_;
    std::vector<Band> bands_;
    platform::dsp::RealFft fft_;
};

}  // namespace korvane
