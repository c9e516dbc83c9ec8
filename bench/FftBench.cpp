// Our 512-point transforms against FFTW3 (planned with FFTW_MEASURE) and
// KissFFT, real and complex, on the same data.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <random>
#include <vector>

#include "platform/dsp/Fft.h"

namespace {

constexpr int kLength = 512;

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

// Times one transform per iteration; `output` keeps its result alive.
template <class Transform>
void measure(benchmark::State& state, Transform&& transform, const void* output) {
    for (auto _ : state) {
        transform();
        benchmark::DoNotOptimize(output);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Real512_Ours(benchmark::State& state) {
    platform::dsp::RealFft fft(kLength);
    auto input = noise(kLength, 1);
    std::vector<float> re(fft.binCount()), im(fft.binCount());
    measure(state, [&] { fft.forward(input.data(), re.data(), im.data()); }, re.data());
}
BENCHMARK(BM_Real512_Ours);

void BM_Real512_Fftw(benchmark::State& state) {
    float* input = fftwf_alloc_real(kLength);
    fftwf_complex* output = fftwf_alloc_complex(kLength / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kLength, input, output, FFTW_MEASURE);
    auto data = noise(kLength, 1);
    std::copy(data.begin(), data.end(), input);
    measure(state, [&] { fftwf_execute(plan); }, output);
    fftwf_destroy_plan(plan);
    fftwf_free(input);
    fftwf_free(output);
}
BENCHMARK(BM_Real512_Fftw);

void BM_Real512_Kiss(benchmark::State& state) {
    kiss_fftr_cfg config = kiss_fftr_alloc(kLength, 0, nullptr, nullptr);
    auto input = noise(kLength, 1);
    std::vector<kiss_fft_cpx> output(kLength / 2 + 1);
    measure(state, [&] { kiss_fftr(config, input.data(), output.data()); }, output.data());
    kiss_fftr_free(config);
}
BENCHMARK(BM_Real512_Kiss);

void BM_Complex512_Ours(benchmark::State& state) {
    platform::dsp::ComplexFft fft(kLength);
    auto re = noise(kLength, 2), im = noise(kLength, 3);
    std::vector<float> outRe(kLength), outIm(kLength);
    measure(state, [&] { fft.transform(re.data(), im.data(), outRe.data(), outIm.data()); }, outRe.data());
}
BENCHMARK(BM_Complex512_Ours);

// FFTW on the same split layout as ours, and on its native interleaved one.
void BM_Complex512_FftwSplit(benchmark::State& state) {
    float* buffers[4];
    for (auto& b : buffers) b = fftwf_alloc_real(kLength);
    fftwf_iodim dimension{kLength, 1, 1};
    fftwf_plan plan = fftwf_plan_guru_split_dft(1, &dimension, 0, nullptr, buffers[0], buffers[1], buffers[2], buffers[3],
                                                FFTW_MEASURE);
    auto re = noise(kLength, 2), im = noise(kLength, 3);
    std::copy(re.begin(), re.end(), buffers[0]);
    std::copy(im.begin(), im.end(), buffers[1]);
    measure(state, [&] { fftwf_execute(plan); }, buffers[2]);
    fftwf_destroy_plan(plan);
    for (auto& b : buffers) fftwf_free(b);
}
BENCHMARK(BM_Complex512_FftwSplit);

void BM_Complex512_FftwInterleaved(benchmark::State& state) {
    fftwf_complex* input = fftwf_alloc_complex(kLength);
    fftwf_complex* output = fftwf_alloc_complex(kLength);
    fftwf_plan plan = fftwf_plan_dft_1d(kLength, input, output, FFTW_FORWARD, FFTW_MEASURE);
    auto re = noise(kLength, 2), im = noise(kLength, 3);
    for (int i = 0; i < kLength; ++i) {
        input[i][0] = re[i];
        input[i][1] = im[i];
    }
    measure(state, [&] { fftwf_execute(plan); }, output);
    fftwf_destroy_plan(plan);
    fftwf_free(input);
    fftwf_free(output);
}
BENCHMARK(BM_Complex512_FftwInterleaved);

void BM_Complex512_Kiss(benchmark::State& state) {
    kiss_fft_cfg config = kiss_fft_alloc(kLength, 0, nullptr, nullptr);
    auto re = noise(kLength, 2), im = noise(kLength, 3);
    std::vector<kiss_fft_cpx> input(kLength), output(kLength);
    for (int i = 0; i < kLength; ++i) input[i] = {re[i], im[i]};
    measure(state, [&] { kiss_fft(config, input.data(), output.data()); }, output.data());
    kiss_fft_free(config);
}
BENCHMARK(BM_Complex512_Kiss);

}  // namespace
