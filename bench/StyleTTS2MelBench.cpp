// The StyleTTS2 reference mel of a 10 s recording at 24 kHz (2048-point frames every 300
// samples, a 1200-sample window, 80 bands of a 16 kHz filterbank, normalised log) with our
// extractor, against a reference of the same computation built on FFTW3: a planned real
// transform per reflect-padded frame, the power spectra gathered into one matrix, one
// single-threaded OpenBLAS product with the same filterbank, then the logarithm.
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

#include "korvane/tts/styletts2/pipeline/StyleTTS2MelExtractor.h"

namespace {

constexpr int kRate = 24000, kMels = 80, kFft = 2048, kHop = 300, kBins = kFft / 2 + 1;

std::vector<float> tenSeconds() {
    std::mt19937 rng(17);
    std::normal_distribution<float> d(0.0f, 0.1f);
    std::vector<float> v(10 * kRate);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = d(rng) + 0.3f * std::sin(0.05f * static_cast<float>(i));
    return v;
}

class FftwReference {
public:
    explicit FftwReference(const korvane::StyleTTS2MelExtractor& extractor)
        : window_(extractor.window()),
          filterbank_(extractor.melFilterbankFlat()),
          input_(fftwf_alloc_real(kFft)),
          output_(fftwf_alloc_complex(kBins)),
          plan_(fftwf_plan_dft_r2c_1d(kFft, input_, output_, FFTW_MEASURE)) {
        openblas_set_num_threads(1);
    }
    ~FftwReference() {
        fftwf_destroy_plan(plan_);
        fftwf_free(input_);
        fftwf_free(output_);
    }

    std::vector<float> compute(const std::vector<float>& audio) {
        const int n = static_cast<int>(audio.size()), pad = kFft / 2;
        std::vector<float> x(audio.size() + 2 * pad);
        for (int k = pad; k >= 1; --k) x[pad - k] = audio[k];
        std::copy(audio.begin(), audio.end(), x.begin() + pad);
        for (int m = 0; m < pad; ++m) x[pad + n + m] = audio[n - 2 - m];
        const int frames = n / kHop + 1;
        power_.resize(static_cast<std::size_t>(kBins) * frames);
        for (int t = 0; t < frames; ++t) {
            for (int i = 0; i < kFft; ++i) input_[i] = x[t * kHop + i] * window_[i];
            fftwf_execute(plan_);
            float* row = power_.data() + static_cast<std::size_t>(t) * kBins;
            for (int k = 0; k < kBins; ++k) row[k] = output_[k][0] * output_[k][0] + output_[k][1] * output_[k][1];
        }
        std::vector<float> mel(static_cast<std::size_t>(kMels) * frames);
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, kMels, frames, kBins, 1.0f, filterbank_.data(), kBins, power_.data(), kBins,
                    0.0f, mel.data(), frames);
        for (auto& v : mel) v = (std::log(1e-5f + v) + 4.0f) / 4.0f;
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

constexpr int kFrames = 10 * kRate / kHop + 1;

void BM_StyleTTS2Mel10s_Ours(benchmark::State& state) {
    const auto extractor = korvane::StyleTTS2MelExtractor::standard();
    FftwReference pinsOneThread(extractor);
    const auto audio = tenSeconds();
    for (auto _ : state) benchmark::DoNotOptimize(extractor.compute(audio));
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_StyleTTS2Mel10s_Ours)->Unit(benchmark::kMillisecond);

void BM_StyleTTS2Mel10s_FftwReference(benchmark::State& state) {
    FftwReference reference(korvane::StyleTTS2MelExtractor::standard());
    const auto audio = tenSeconds();
    for (auto _ : state) benchmark::DoNotOptimize(reference.compute(audio));
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_StyleTTS2Mel10s_FftwReference)->Unit(benchmark::kMillisecond);

}  // namespace
