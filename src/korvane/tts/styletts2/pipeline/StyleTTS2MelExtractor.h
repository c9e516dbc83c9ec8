#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/dsp/Fft.h"

namespace korvane {

// The normalised log-mel spectrogram of a reference recording: reflect-padded frames of nFFT
// samples every hopLength, a Hann window of winLength centred in each, the unscaled power
// spectrum, an HTK triangular filterbank built for filterSampleRate (not the audio's rate), then
// (ln(logEpsilon + energy) − mean) / std. Immutable after construction; compute() works on
// buffers of its own, so calls may run concurrently.
class StyleTTS2MelExtractor {
public:
    struct Result {
        std::vector<float> mel;  // band-major [nMels × frames]
        std::int64_t frames = 0;
    };

    // Every field is given: standard() holds the system's values.
    struct Parameters {
        std::int64_t nFFT;
        std::int64_t winLength;
        std::int64_t hopLength;
        std::int64_t nMels;
        std::int64_t filterSampleRate;
        float mean;
        float std;
        float logEpsilon;
    };

    // Throws std::invalid_argument unless nFFT is a power of two of at least 2, winLength lies
    // in 1...nFFT, hopLength, nMels and filterSampleRate are positive and nFFT and the filterbank
    // stay within FrontEndLimits.
    explicit StyleTTS2MelExtractor(const Parameters& parameters);
    // The system's configuration (StyleTTS2Constants).
    static StyleTTS2MelExtractor standard();

    // Never fails; audio too short to fill a frame after padding gives no frames.
    Result compute(std::span<const float> audio) const;

    // x mirrored by `pad` samples on both sides without repeating the edge sample, the mirror
    // index clamped to the signal when it is shorter; 2 · pad zeros for an empty x.
    static std::vector<float> reflectPad(std::span<const float> x, std::int64_t pad);

    std::int64_t nFFT() const { return nFFT_; }
    std::int64_t winLength() const { return winLength_; }
    std::int64_t hopLength() const { return hopLength_; }
    std::int64_t nMels() const { return nMels_; }
    std::int64_t nFreqBins() const { return nFreqBins_; }
    float mean() const { return mean_; }
    float std() const { return std_; }
    float logEps() const { return logEps_; }
    // The periodic Hann window centred in nFFT samples.
    const std::vector<float>& window() const { return window_; }
    // [nMels × nFreqBins], one triangle per band, not area-normalised.
    const std::vector<float>& melFilterbankFlat() const { return melFilterbankFlat_; }

private:
    static std::vector<float> hannWindowPadded(std::int64_t winLength, std::int64_t nFFT);
    static std::vector<float> htkMelFilterbank(std::int64_t nMels, std::int64_t nFFT, float sampleRate, float fMin, float fMax);

    std::int64_t nFFT_;
    std::int64_t winLength_;
    std::int64_t hopLength_;
    std::int64_t nMels_;
    float mean_;
    float std_;
    float logEps_;
    std::int64_t nFreqBins_;
    std::vector<float> window_;
    std::vector<float> melFilterbankFlat_;
    // Copied per call: a transform object serves one thread at a time.
    platform::dsp::RealFft fft_;
};

}  // namespace korvane
