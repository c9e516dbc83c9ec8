#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform::dsp {
class RealFft;
}

namespace korvane {

// Log-mel features of mono float audio: pre-emphasis, a centred short-time
// Fourier transform under a Hann window, the power spectrum, Slaney-scale
// triangular mel filters with area normalisation and a floored natural log.
// Each user passes its own configuration (there is no default). The flat
// computations reuse scratch buffers, so one instance serves one thread at a
// time.
class AudioMelSpectrogram {
public:
    enum class LogFloorMode {
        additive,  // ln(energy + logFloor)
        clamped,   // ln(max(energy, logFloor))
    };
    enum class PaddingMode {
        center,     // nFFT/2 zeros are added on each side
        prePadded,  // the caller has padded already
    };

    // mel holds nMels × numFrames values; frames from melLength on are 0.
    struct FlatResult {
        std::vector<float> mel;
        int melLength = 0;
        int numFrames = 0;
    };
    // mel[0][band][frame]
    struct NestedResult {
        std::vector<std::vector<std::vector<float>>> mel;
        int melLength = 0;
    };

    // Every field is the user's to give: there is no default front end.
    struct Parameters {
        int sampleRate;
        int nMels;
        int nFFT;
        int hopLength;
        int winLength;
        float preemph;
        int padTo;
        float logFloor;
        LogFloorMode logFloorMode;
        bool windowPeriodic;
    };

    // Throws std::invalid_argument unless sampleRate, nMels, hopLength and
    // winLength are at least 1, winLength does not exceed nFFT and nFFT and the
    // filterbank stay within FrontEndLimits. A padTo below 2 is stored as 1.
    explicit AudioMelSpectrogram(const Parameters& parameters);
    ~AudioMelSpectrogram();
    AudioMelSpectrogram(const AudioMelSpectrogram&) = delete;
    AudioMelSpectrogram& operator=(const AudioMelSpectrogram&) = delete;

    int nFFT() const { return nFFT_; }

    // Band-major: band j of frame i at j × numFrames + i. lastAudioSample is the
    // sample before `audio` in the stream (0 for the first chunk).
    FlatResult computeFlat(std::span<const float> audio, float lastAudioSample = 0.0f);
    // Frame-major: band j of frame i at i × nMels + j. A given expected frame
    // count replaces the count computed from the audio.
    FlatResult computeFlatTransposed(std::span<const float> audio, float lastAudioSample = 0.0f,
                                     PaddingMode paddingMode = PaddingMode::center,
                                     std::optional<int> expectedFrameCount = std::nullopt);
    // The simpler path: window at the start of each frame, no padding, no
    // pre-emphasis, fresh buffers.
    NestedResult compute(const std::vector<float>& audio);

    std::vector<std::vector<float>> getFilterbank() const { return melFilterbank_; }
    std::vector<float> getHannWindow() const { return hannWindow_; }

    static std::vector<float> createHannWindow(int length, bool periodic);
    static std::vector<std::vector<float>> createMelFilterbank(int nFFT, int nMels, int sampleRate, float fMin,
                                                               float fMax);

    // The power spectrum (nFFT/2 + 1 bins) of frame() into powerSpec(); with no
    // transform for this length, powerSpec() is left as it is.
    void computePowerSpectrumInPlace();
    std::span<float> frame() { return frame_; }
    std::span<const float> powerSpec() const { return powerSpec_; }

    std::vector<float> computePowerSpectrum(std::span<const float> frame);
    std::vector<float> applyMelFilterbank(std::span<const float> powerSpec) const;

private:
    struct Band {
        std::size_t first;  // first bin with a weight
        std::size_t count;  // bins from there to the last weight
    };

    std::vector<float> padAndEmphasise(std::span<const float> audio, float lastAudioSample, std::size_t pad,
                                       bool alwaysEmphasise) const;
    // Fills frame_ for the frame starting at `start` of x and leaves its mel
    // energies in energies_.
    void melEnergies(const std::vector<float>& x, long long start);
    float logOf(float energy) const;
    FlatResult emptyResult() const;

    int sampleRate_;
    int nFFT_;
    int hopLength_;
    int winLength_;
    float fMin_ = 0.0f;
    float fMax_;
    float preemph_;
    float logFloor_;
    LogFloorMode logFloorMode_;
    float padValue_ = 0.0f;
    int nMels_;
    int padTo_;
    bool windowPeriodic_;
    std::vector<float> hannWindow_;
    std::vector<std::vector<float>> melFilterbank_;
    std::vector<float> melFilterbankFlat_;
    std::vector<Band> bands_;
    std::unique_ptr<platform::dsp::RealFft> fftSetup_;  // absent when the length has no transform
    std::vector<float> frame_;
    std::vector<float> powerSpec_;
    std::vector<float> energies_;
};

}  // namespace korvane
