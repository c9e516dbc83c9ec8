// Log-mel features of 60 s of 16 kHz audio (128 bands, 512-point transform,
// hop 160, window 400, pre-emphasis 0.97, centred) with our front end, against
// a reference built on FFTW3: a planned real transform per frame, the power
// spectra gathered into one matrix, one single-threaded OpenBLAS product with
// the filterbank, then the logarithm.
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

#include "korvane/shared/AudioMelSpectrogram.h"

namespace {

constexpr int kRate = 16000, kMels = 128, kFft = 512, kHop = 160, kWindow = 400;
constexpr float kPreemph = 0.97f, kFloor = 5.9604645e-8f;

std::vector<float> minute() {
    std::mt19937 rng(11);
    std::normal_distribution<float> d(0.0f, 0.1f);
    std::vector<float> v(60 * kRate);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = d(rng) + 0.3f * std::sin(0.07f * static_cast<float>(i));
    return v;
}

class FftwReference {
public:
    FftwReference()
        : window_(korvane::AudioMelSpectrogram::createHannWindow(kWindow, false)),
          input_(fftwf_alloc_real(kFft)),
          output_(fftwf_alloc_complex(kFft / 2 + 1)),
          plan_(fftwf_plan_dft_r2c_1d(kFft, input_, output_, FFTW_MEASURE)) {
        for (const auto& row : korvane::AudioMelSpectrogram::createMelFilterbank(kFft, kMels, kRate, 0, kRate / 2.0f))
            filterbank_.insert(filterbank_.end(), row.begin(), row.end());
        openblas_set_num_threads(1);
    }
    ~FftwReference() {
        fftwf_destroy_plan(plan_);
        fftwf_free(input_);
        fftwf_free(output_);
    }

    // Band-major log-mel, as computeFlat gives it.
    std::vector<float> compute(const std::vector<float>& audio) {
        const int bins = kFft / 2 + 1, pad = kFft / 2, offset = (kFft - kWindow) / 2;
        std::vector<float> x(audio.size() + 2 * pad, 0.0f);
        x[pad] = audio[0];
        for (std::size_t k = 1; k < audio.size(); ++k) x[pad + k] = audio[k] - kPreemph * audio[k - 1];
        const int frames = static_cast<int>((x.size() - kWindow) / kHop + 1);
        power_.resize(static_cast<std::size_t>(bins) * frames);  // scratch kept between calls
        float* power = power_.data();
        for (int i = 0; i < frames; ++i) {
            std::fill(input_, input_ + kFft, 0.0f);
            const int start = i * kHop + offset;
            const int length = std::min(static_cast<int>(x.size()) - start, kWindow);
            for (int t = 0; t < length; ++t) input_[offset + t] = x[start + t] * window_[t];
            fftwf_execute(plan_);
            float* column = power + static_cast<std::size_t>(i) * bins;
            for (int k = 0; k < bins; ++k) column[k] = output_[k][0] * output_[k][0] + output_[k][1] * output_[k][1];
        }
        std::vector<float> mel(static_cast<std::size_t>(kMels) * frames);
        // mel (kMels × frames) = filterbank (kMels × bins) · powerᵀ (bins × frames)
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, kMels, frames, bins, 1.0f, filterbank_.data(), bins,
                    power, bins, 0.0f, mel.data(), frames);
        for (auto& v : mel) v = std::log(v + kFloor);
        return mel;
    }

private:
    std::vector<float> window_;
    std::vector<float> filterbank_;
    std::vector<float> power_;
    float* input_;
    fftwf_complex* output_;
    fftwf_plan plan_;
};

constexpr int kFrames = (60 * kRate + kFft - kWindow) / kHop + 1;

void BM_LogMel60s_Ours(benchmark::State& state) {
    korvane::AudioMelSpectrogram mel({.sampleRate = kRate,
                                      .nMels = kMels,
                                      .nFFT = kFft,
                                      .hopLength = kHop,
                                      .winLength = kWindow,
                                      .preemph = kPreemph,
                                      .padTo = 1,
                                      .logFloor = kFloor,
                                      .logFloorMode = korvane::AudioMelSpectrogram::LogFloorMode::additive,
                                      .windowPeriodic = false});
    const auto audio = minute();
    for (auto _ : state) benchmark::DoNotOptimize(mel.computeFlat(audio, 0.0f));
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_LogMel60s_Ours)->Unit(benchmark::kMillisecond);

void BM_LogMel60s_FftwReference(benchmark::State& state) {
    FftwReference reference;
    const auto audio = minute();
    for (auto _ : state) benchmark::DoNotOptimize(reference.compute(audio));
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_LogMel60s_FftwReference)->Unit(benchmark::kMillisecond);

}  // namespace
