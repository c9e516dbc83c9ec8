#pragma once

#include <span>
#include <vector>

namespace korvane {

// The 128-band log-mel spectrogram the Qwen3 audio encoder reads: 400-sample frames every 160
// samples under a periodic Hann window, no centring, a power spectrum from a direct transform
// held as a matrix, an area-normalised triangular filterbank on the 2595·log10(1 + f/700) scale,
// log10 with an 8-decade floor below the loudest value, then (v + 4) / 4. The transform runs as
// matrix products over the frames read where they lie in the audio (a product per phase of frames
// three hops apart, which do not overlap) and one over the last frames, padded; the filterbank as
// one product over all frames. compute() reuses work areas of the instance, its result among
// them, so one instance serves one call at a time and a result holds until the next call.
class Qwen3LogMel {
public:
    static constexpr int nFFT = 400;
    static constexpr int hopLength = 160;
    static constexpr int nMels = 128;
    static constexpr int sampleRate = 16000;
    static constexpr int frequencyBins = nFFT / 2 + 1;

    Qwen3LogMel();

    // nMels rows (lowest band first) of ⌊n / 160⌋ values; empty below 160 samples. Throws
    // NonFiniteAudioError for audio holding a NaN, an infinity or a far too large sample.
    const std::vector<std::vector<float>>& compute(std::span<const float> audio);

    const std::vector<float>& hannWindow() const { return hannWindow_; }
    // nMels rows of frequencyBins weights, row-major by band.
    const std::vector<float>& melFilterbank() const { return melFilterbankFlat_; }

    static std::vector<float> createPeriodicHannWindow(int length);
    static std::vector<float> createMelFilterbank(int nFFT, int nMels, int sampleRate, float fMin, float fMax);

private:
    std::vector<float> hannWindow_;
    std::vector<float> melFilterbankFlat_;
    // The cosine rows of the transform (bin k, sample n at k·nFFT + n), then its sine rows.
    std::vector<float> dft_;
    std::vector<float> frames_, spectra_, mel_;
    std::vector<std::vector<float>> result_;
};

}  // namespace korvane
