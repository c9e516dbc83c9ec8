// The runtime's GEMM (platform/dsp/Gemm.h) against OpenBLAS's cblas_sgemm on the products of a
// conformer encoder of width 1024 over a 15-second window (188 frames), on 1, 2, 4 and 8 threads
// (OpenBLAS given the same number). "packed" products use weights packed once, as the runtime
// does for constant weights; "unpacked" ones pack the right-hand side in every call, as for
// products of two activations; "packed left" ones have A packed once, as a pointwise
// convolution's constant weight is; "convolution" is a decoder's kernel-7 convolution of 512
// channels over 400 frames, its columns written by the product (a deep product against a weight
// larger than the second-level cache). Counter "GFLOPS" is billions of multiply-adds times two per second.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/Gemm.h"
#include "platform/dsp/InstructionSet.h"

extern "C" void openblas_set_num_threads(int);

namespace {

struct Product {
    int m, n, k;
};
// Linear layers (B = weight transposed), the convolution module's pointwise convolutions and
// the subsampling's, and the attention heads.
const Product products[] = {{188, 4096, 1024}, {188, 1024, 4096}, {188, 1024, 1024}, {2048, 188, 1024}, {256, 12000, 256}, {188, 188, 128}};

std::vector<float> randomValues(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

struct Operands {
    Product p;
    std::vector<float> a, b, c;
    explicit Operands(Product product)
        : p(product),
          a(randomValues(static_cast<std::size_t>(p.m) * p.k, 1)),
          b(randomValues(static_cast<std::size_t>(p.k) * p.n, 2)),
          c(static_cast<std::size_t>(p.m) * p.n) {}
};

void setFlops(benchmark::State& state, const Product& p) {
    state.counters["GFLOPS"] = benchmark::Counter(2.0 * p.m * p.n * p.k * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

bool chooseInstructionSet(benchmark::State& state, std::int64_t isa) {
    if (platform::dsp::useInstructionSet(static_cast<platform::dsp::InstructionSet>(isa))) return true;
    state.SkipWithError("the processor lacks this instruction set");
    return false;
}

// Arguments: product index, threads, instruction set (1 AVX2, 2 AVX-512).
void BM_Gemm_Packed(benchmark::State& state) {
    if (!chooseInstructionSet(state, state.range(2))) return;
    Operands o(products[state.range(0)]);
    platform::dsp::setComputeThreadBudget(static_cast<std::size_t>(state.range(1)));
    const platform::dsp::PackedMatrix packed(o.b.data(), static_cast<std::size_t>(o.p.k), static_cast<std::size_t>(o.p.n),
                                             static_cast<std::size_t>(o.p.n), false);
    for (auto _ : state) {
        platform::dsp::gemm(false, static_cast<std::size_t>(o.p.m), o.a.data(), static_cast<std::size_t>(o.p.k), packed, o.c.data(),
                            static_cast<std::size_t>(o.p.n));
        benchmark::DoNotOptimize(o.c.data());
    }
    setFlops(state, o.p);
}

void BM_Gemm_Unpacked(benchmark::State& state) {
    Operands o(products[state.range(0)]);
    platform::dsp::setComputeThreadBudget(static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        platform::dsp::gemm(false, false, static_cast<std::size_t>(o.p.m), static_cast<std::size_t>(o.p.n), static_cast<std::size_t>(o.p.k),
                            o.a.data(), static_cast<std::size_t>(o.p.k), o.b.data(), static_cast<std::size_t>(o.p.n), 0.0f, o.c.data(),
                            static_cast<std::size_t>(o.p.n));
        benchmark::DoNotOptimize(o.c.data());
    }
    setFlops(state, o.p);
}

void BM_Gemm_PackedLeft(benchmark::State& state) {
    Operands o(products[state.range(0)]);
    platform::dsp::setComputeThreadBudget(static_cast<std::size_t>(state.range(1)));
    const auto m = static_cast<std::size_t>(o.p.m), n = static_cast<std::size_t>(o.p.n), k = static_cast<std::size_t>(o.p.k);
    const platform::dsp::PackedLeftMatrix packed(o.a.data(), m, k, k);
    for (auto _ : state) {
        platform::dsp::gemm(packed, n, o.b.data(), n, o.c.data(), n);
        benchmark::DoNotOptimize(o.c.data());
    }
    setFlops(state, o.p);
}

// The columns of a 1-D convolution of kernel `taps` (padding taps / 2) over `frames` frames: row
// channel·taps + tap, column j reads the input at frame j + tap - taps / 2, 0 outside.
struct ConvolutionColumns {
    const float* x;
    std::size_t frames, taps;
    static void write(const void* context, std::size_t row, std::size_t rows, std::size_t first, std::size_t count, float* out,
                      std::size_t stride) {
        const auto& s = *static_cast<const ConvolutionColumns*>(context);
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t channel = (row + r) / s.taps, tap = (row + r) % s.taps;
            // Frames [begin, end) of the padded input, the part of it that is signal.
            const std::size_t begin = first + tap, end = begin + count, pad = s.taps / 2;
            const std::size_t from = std::clamp(pad, begin, end), to = std::clamp(pad + s.frames, from, end);
            float* o = out + r * stride;
            std::fill(o, o + (from - begin), 0.0f);
            std::copy(s.x + channel * s.frames + (from - pad), s.x + channel * s.frames + (to - pad), o + (from - begin));
            std::fill(o + (to - begin), o + count, 0.0f);
        }
    }
};

// Arguments: threads, instruction set (1 AVX2, 2 AVX-512).
void BM_Gemm_Convolution(benchmark::State& state) {
    constexpr std::size_t channels = 512, frames = 400, taps = 7;
    if (!chooseInstructionSet(state, state.range(1))) return;
    platform::dsp::setComputeThreadBudget(static_cast<std::size_t>(state.range(0)));
    const Product p{static_cast<int>(channels), static_cast<int>(frames), static_cast<int>(channels * taps)};
    const std::vector<float> weight = randomValues(channels * channels * taps, 1), x = randomValues(channels * frames, 2);
    std::vector<float> c(channels * frames);
    const platform::dsp::PackedLeftMatrix packed(weight.data(), channels, channels * taps, channels * taps);
    const ConvolutionColumns source{x.data(), frames, taps};
    const platform::dsp::MatrixWriter columns{channels * taps, frames, &ConvolutionColumns::write, &source};
    for (auto _ : state) {
        platform::dsp::gemm(packed, columns, c.data(), frames);
        benchmark::DoNotOptimize(c.data());
    }
    setFlops(state, p);
}

void BM_Baseline_OpenBlas(benchmark::State& state) {
    Operands o(products[state.range(0)]);
    openblas_set_num_threads(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, o.p.m, o.p.n, o.p.k, 1.0f, o.a.data(), o.p.k, o.b.data(), o.p.n, 0.0f,
                    o.c.data(), o.p.n);
        benchmark::DoNotOptimize(o.c.data());
    }
    setFlops(state, o.p);
}

void arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"product", "threads"});
    for (int product = 0; product < static_cast<int>(std::size(products)); ++product) {
        for (int threads : {1, 2, 4, 8}) b->Args({product, threads});
    }
    b->UseRealTime();
}

BENCHMARK(BM_Gemm_Packed)->ArgNames({"product", "threads", "isa"})->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 2, 4, 8}, {1, 2}})->UseRealTime();
BENCHMARK(BM_Gemm_Unpacked)->Apply(arguments);
BENCHMARK(BM_Gemm_PackedLeft)->Apply(arguments);
BENCHMARK(BM_Gemm_Convolution)->ArgNames({"threads", "isa"})->ArgsProduct({{1, 2, 4}, {1, 2}})->UseRealTime();
BENCHMARK(BM_Baseline_OpenBlas)->Apply(arguments);

}  // namespace
