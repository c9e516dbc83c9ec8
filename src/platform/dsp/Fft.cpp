#include "platform/dsp/Fft.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>

#include "platform/dsp/Vector.h"

// Stockham auto-sort stages of radix 8, 4 and 2 on split arrays. Stages whose
// stride is a multiple of 8 run on 8-float vectors along the stride; a radix-8
// first stage (stride 1) runs on 8 butterflies at once and transposes them into
// place. The kernels are compiled for a few instruction sets and picked at run
// time; no instruction set changes a result (no contraction, no reassociation).

#pragma GCC diagnostic ignored "-Wpsabi"

// ThreadSanitizer is not running yet when the loader calls the clones' resolvers, and their
// instrumented code crashes before main(); its builds keep the portable code alone.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define RAVIK_FFT_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define RAVIK_FFT_CLONES
#endif
#define RAVIK_INLINE __attribute__((always_inline)) inline

namespace platform::dsp {

namespace {

typedef float V8 __attribute__((vector_size(32)));
typedef int I8 __attribute__((vector_size(32)));

#if defined(__clang__)
#define RAVIK_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define RAVIK_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, I8{__VA_ARGS__})
#endif

RAVIK_INLINE V8 load(const float* p) {
    V8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

RAVIK_INLINE void store(float* p, const V8& v) { std::memcpy(p, &v, sizeof v); }

RAVIK_INLINE V8 reversed(const V8& v) { return RAVIK_SHUFFLE(v, v, 7, 6, 5, 4, 3, 2, 1, 0); }

// Rows r[k] (lane t = butterfly t) become r[t] (lane k = output k).
RAVIK_INLINE void transpose8(V8* r) {
    V8 t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = RAVIK_SHUFFLE(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = RAVIK_SHUFFLE(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = RAVIK_SHUFFLE(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 1] = RAVIK_SHUFFLE(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[i + 2] = RAVIK_SHUFFLE(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 3] = RAVIK_SHUFFLE(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = RAVIK_SHUFFLE(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[i + 4] = RAVIK_SHUFFLE(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Forward butterflies: y[k] = sum x[j]·e^(-2πijk/r). T is float or V8.
template <class T>
RAVIK_INLINE void butterfly2(const T* xr, const T* xi, T* yr, T* yi) {
    yr[0] = xr[0] + xr[1];
    yi[0] = xi[0] + xi[1];
    yr[1] = xr[0] - xr[1];
    yi[1] = xi[0] - xi[1];
}

// Inputs at x[0], x[step], x[2·step], x[3·step] so that radix 8 can reuse it.
template <class T>
RAVIK_INLINE void butterfly4(const T* xr, const T* xi, int step, T* yr, T* yi) {
    T apcr = xr[0] + xr[2 * step], apci = xi[0] + xi[2 * step];
    T amcr = xr[0] - xr[2 * step], amci = xi[0] - xi[2 * step];
    T bpdr = xr[step] + xr[3 * step], bpdi = xi[step] + xi[3 * step];
    T bmdr = xr[step] - xr[3 * step], bmdi = xi[step] - xi[3 * step];
    yr[0] = apcr + bpdr;
    yi[0] = apci + bpdi;
    yr[1] = amcr + bmdi;
    yi[1] = amci - bmdr;
    yr[2] = apcr - bpdr;
    yi[2] = apci - bpdi;
    yr[3] = amcr - bmdi;
    yi[3] = amci + bmdr;
}

template <class T>
RAVIK_INLINE void butterfly8(const T* xr, const T* xi, T* yr, T* yi) {
    const float h = 0.70710678118654752f;
    T er[4], ei[4], orr[4], oi[4];
    butterfly4(xr, xi, 2, er, ei);
    butterfly4(xr + 1, xi + 1, 2, orr, oi);
    // Odd half times e^(-2πik/8), k = 1, 2, 3.
    T o1r = (orr[1] + oi[1]) * h, o1i = (oi[1] - orr[1]) * h;
    T o2r = oi[2], o2i = -orr[2];
    T o3r = (oi[3] - orr[3]) * h, o3i = -(orr[3] + oi[3]) * h;
    T wr[4] = {orr[0], o1r, o2r, o3r}, wi[4] = {oi[0], o1i, o2i, o3i};
    for (int k = 0; k < 4; ++k) {
        yr[k] = er[k] + wr[k];
        yi[k] = ei[k] + wi[k];
        yr[k + 4] = er[k] - wr[k];
        yi[k + 4] = ei[k] - wi[k];
    }
}

template <int R, class T>
RAVIK_INLINE void butterfly(const T* xr, const T* xi, T* yr, T* yi) {
    if constexpr (R == 2) butterfly2(xr, xi, yr, yi);
    else if constexpr (R == 4) butterfly4(xr, xi, 1, yr, yi);
    else butterfly8(xr, xi, yr, yi);
}

using Stage = ComplexFft::Stage;

// One stage, T lanes along the stride (T = V8 needs a stride multiple of 8).
template <int R, class T>
RAVIK_INLINE void stageAlongStride(const Stage& stage, const float* tw, const float* __restrict xr,
                                   const float* __restrict xi, float* __restrict yr, float* __restrict yi) {
    constexpr std::size_t lanes = sizeof(T) / sizeof(float);
    const std::size_t s = stage.stride, m = stage.length / R;
    for (std::size_t p = 0; p < m; ++p) {
        for (std::size_t q = 0; q < s; q += lanes) {
            T ar[R], ai[R], br[R], bi[R];
            for (int j = 0; j < R; ++j) {
                if constexpr (lanes == 1) {
                    ar[j] = xr[q + s * (p + j * m)];
                    ai[j] = xi[q + s * (p + j * m)];
                } else {
                    ar[j] = load(xr + q + s * (p + j * m));
                    ai[j] = load(xi + q + s * (p + j * m));
                }
            }
            butterfly<R>(ar, ai, br, bi);
            for (int k = 0; k < R; ++k) {
                T outR = br[k], outI = bi[k];
                if (k > 0) {
                    float cr = tw[(k - 1) * 2 * m + p], ci = tw[(k - 1) * 2 * m + m + p];
                    outR = br[k] * cr - bi[k] * ci;
                    outI = br[k] * ci + bi[k] * cr;
                }
                if constexpr (lanes == 1) {
                    yr[q + s * (R * p + k)] = outR;
                    yi[q + s * (R * p + k)] = outI;
                } else {
                    store(yr + q + s * (R * p + k), outR);
                    store(yi + q + s * (R * p + k), outI);
                }
            }
        }
    }
}

// Radix-8 stage of stride 1: eight butterflies side by side, transposed on the way out.
RAVIK_INLINE void firstStage8(const Stage& stage, const float* tw, const float* __restrict xr,
                              const float* __restrict xi, float* __restrict yr, float* __restrict yi) {
    const std::size_t m = stage.length / 8;
    for (std::size_t p = 0; p < m; p += 8) {
        V8 ar[8], ai[8], br[8], bi[8];
        for (std::size_t j = 0; j < 8; ++j) {
            ar[j] = load(xr + p + j * m);
            ai[j] = load(xi + p + j * m);
        }
        butterfly8(ar, ai, br, bi);
        for (std::size_t k = 1; k < 8; ++k) {
            V8 cr = load(tw + (k - 1) * 2 * m + p), ci = load(tw + (k - 1) * 2 * m + m + p);
            V8 r = br[k] * cr - bi[k] * ci;
            bi[k] = br[k] * ci + bi[k] * cr;
            br[k] = r;
        }
        transpose8(br);
        transpose8(bi);
        for (std::size_t t = 0; t < 8; ++t) {
            store(yr + 8 * (p + t), br[t]);
            store(yi + 8 * (p + t), bi[t]);
        }
    }
}

template <int R>
RAVIK_INLINE void runStage(const Stage& stage, const float* tw, const float* xr, const float* xi, float* yr,
                           float* yi) {
    if (stage.stride % 8 == 0) {
        stageAlongStride<R, V8>(stage, tw, xr, xi, yr, yi);
    } else if constexpr (R == 8) {
        if (stage.stride == 1 && (stage.length / 8) % 8 == 0) firstStage8(stage, tw, xr, xi, yr, yi);
        else stageAlongStride<R, float>(stage, tw, xr, xi, yr, yi);
    } else {
        stageAlongStride<R, float>(stage, tw, xr, xi, yr, yi);
    }
}

struct Buffers {
    const float* inReal;
    const float* inImag;
    float* outReal;
    float* outImag;
    float* workReal;
    float* workImag;
};

RAVIK_FFT_CLONES void runStages(const Stage* stages, std::size_t count, const float* twiddles, Buffers b) {
    const float* sr = b.inReal;
    const float* si = b.inImag;
    for (std::size_t t = 0; t < count; ++t) {
        const bool toOutput = (count - 1 - t) % 2 == 0;
        float* dr = toOutput ? b.outReal : b.workReal;
        float* di = toOutput ? b.outImag : b.workImag;
        const Stage& stage = stages[t];
        const float* tw = twiddles + stage.twiddleOffset;
        switch (stage.radix) {
            case 8: runStage<8>(stage, tw, sr, si, dr, di); break;
            case 4: runStage<4>(stage, tw, sr, si, dr, di); break;
            default: runStage<2>(stage, tw, sr, si, dr, di); break;
        }
        sr = dr;
        si = di;
    }
}

// z[j] = x[2j] + i·x[2j+1]
RAVIK_FFT_CLONES void deinterleave(const float* __restrict input, std::size_t pairs, float* __restrict re,
                                   float* __restrict im) {
    std::size_t j = 0;
    for (; j + 8 <= pairs; j += 8) {
        V8 a = load(input + 2 * j), b = load(input + 2 * j + 8);
        store(re + j, RAVIK_SHUFFLE(a, b, 0, 2, 4, 6, 8, 10, 12, 14));
        store(im + j, RAVIK_SHUFFLE(a, b, 1, 3, 5, 7, 9, 11, 13, 15));
    }
    for (; j < pairs; ++j) {
        re[j] = input[2 * j];
        im[j] = input[2 * j + 1];
    }
}

// Turns Z = DFT_M(z) (M = N/2, in re/im[0 ... M-1]) into bins 0 ... M of the
// real transform, in place. With A = Z[k], B = conj(Z[M-k]), W = e^(-2πik/N):
//   F = (A + B)/2, G = i·W·(A - B)/2, X[k] = F - G, X[M-k] = conj(F + G).
template <class T>
RAVIK_INLINE void splitPair(const T& zr, const T& zi, const T& yr, const T& yi, const T& wr, const T& wi, T& xkr,
                            T& xki, T& xmr, T& xmi) {
    T fr = (zr + yr) * 0.5f, fi = (zi - yi) * 0.5f;
    T dr = zr - yr, di = zi + yi;
    T gr = (wr * di + wi * dr) * -0.5f;
    T gi = (wr * dr - wi * di) * 0.5f;
    xkr = fr - gr;
    xki = fi - gi;
    xmr = fr + gr;
    xmi = -(fi + gi);
}

RAVIK_FFT_CLONES void splitRealSpectrum(float* re, float* im, std::size_t m, const float* wr, const float* wi) {
    re[m] = re[0];
    im[m] = im[0];
    const std::size_t half = m / 2;
    std::size_t k = 0;
    if (m == 1) {
        re[0] = re[1] + im[1];
        re[1] = re[1] - im[1];
    } else if (half % 8 == 0) {
        for (; k < half; k += 8) {
            V8 zr = load(re + k), zi = load(im + k);
            V8 yr = reversed(load(re + m - k - 7)), yi = reversed(load(im + m - k - 7));
            V8 xkr, xki, xmr, xmi;
            splitPair(zr, zi, yr, yi, load(wr + k), load(wi + k), xkr, xki, xmr, xmi);
            store(re + k, xkr);
            store(im + k, xki);
            store(re + m - k - 7, reversed(xmr));
            store(im + m - k - 7, reversed(xmi));
        }
    } else {
        for (; k < half; ++k) {
            float xkr, xki, xmr, xmi;
            splitPair(re[k], im[k], re[m - k], im[m - k], wr[k], wi[k], xkr, xki, xmr, xmi);
            re[k] = xkr;
            im[k] = xki;
            re[m - k] = xmr;
            im[m - k] = xmi;
        }
    }
    // X[M/2] = conj(Z[M/2]); bins 0 and M are real.
    if (m >= 2) im[half] = -im[half];
    im[0] = 0.0f;
    im[m] = 0.0f;
}

bool isPowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Radix 8 as long as it divides evenly, ending on 4 or 4·4 (never a lone 2
// after an 8), and radix 8 first so that it runs on the transposing path.
std::vector<int> radices(std::size_t n) {
    int log2n = 0;
    while ((std::size_t{1} << log2n) < n) ++log2n;
    std::vector<int> result;
    if (log2n == 1) return {2};
    int eights = log2n / 3, rest = log2n % 3;
    if (rest == 1) {
        eights -= 1;
        result.assign(static_cast<std::size_t>(eights), 8);
        result.push_back(4);
        result.push_back(4);
    } else {
        result.assign(static_cast<std::size_t>(eights), 8);
        if (rest == 2) result.push_back(4);
    }
    return result;
}

}  // namespace

bool ComplexFft::supportsLength(std::size_t length) { return isPowerOfTwo(length); }

ComplexFft::ComplexFft(std::size_t length) : length_(length) {
    if (!supportsLength(length))
        throw std::invalid_argument("FFT length must be a power of two, not " + std::to_string(length));
    std::size_t len = length, stride = 1;
    for (int r : radices(length)) {
        Stage stage{r, len, stride, twiddles_.size()};
        const std::size_t m = len / static_cast<std::size_t>(r);
        for (int k = 1; k < r; ++k) {
            for (int part = 0; part < 2; ++part) {
                for (std::size_t p = 0; p < m; ++p) {
                    // Reduce k·p mod len first so that large angles lose nothing.
                    const double angle = -2.0 * std::numbers::pi * static_cast<double>((k * p) % len) /
                                         static_cast<double>(len);
                    twiddles_.push_back(static_cast<float>(part == 0 ? std::cos(angle) : std::sin(angle)));
                }
            }
        }
        stages_.push_back(stage);
        len /= static_cast<std::size_t>(r);
        stride *= static_cast<std::size_t>(r);
    }
    workReal_.resize(length);
    workImag_.resize(length);
}

void ComplexFft::transform(const float* inReal, const float* inImag, float* outReal, float* outImag,
                           Direction direction) {
    // The inverse is the forward transform with real and imaginary parts swapped
    // on both sides.
    if (direction == Direction::inverse) {
        std::swap(inReal, inImag);
        std::swap(outReal, outImag);
    }
    if (stages_.empty()) {
        outReal[0] = inReal[0];
        outImag[0] = inImag[0];
        return;
    }
    Buffers buffers{inReal, inImag, outReal, outImag, workReal_.data(), workImag_.data()};
    // The first stage writes the output when the stage count is odd; in place
    // that would overwrite input it still reads.
    if (inReal == outReal && stages_.size() % 2 == 1) {
        std::memcpy(workReal_.data(), inReal, length_ * sizeof(float));
        std::memcpy(workImag_.data(), inImag, length_ * sizeof(float));
        buffers.inReal = workReal_.data();
        buffers.inImag = workImag_.data();
    }
    runStages(stages_.data(), stages_.size(), twiddles_.data(), buffers);
}

bool RealFft::supportsLength(std::size_t length) { return length >= 2 && isPowerOfTwo(length); }

RealFft::RealFft(std::size_t length)
    : length_(length), half_(supportsLength(length) ? length / 2 : 1) {
    if (!supportsLength(length))
        throw std::invalid_argument("real FFT length must be a power of two of at least 2, not " +
                                    std::to_string(length));
    const std::size_t quarter = std::max<std::size_t>(length / 4, 1);
    for (std::size_t k = 0; k < quarter; ++k) {
        const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(length);
        twiddleReal_.push_back(static_cast<float>(std::cos(angle)));
        twiddleImag_.push_back(static_cast<float>(std::sin(angle)));
    }
    spectrumReal_.resize(binCount());
    spectrumImag_.resize(binCount());
}

void RealFft::forward(const float* input, float* outReal, float* outImag) {
    const std::size_t m = length_ / 2;
    deinterleave(input, m, outReal, outImag);
    half_.transform(outReal, outImag, outReal, outImag);
    splitRealSpectrum(outReal, outImag, m, twiddleReal_.data(), twiddleImag_.data());
}

void RealFft::powerSpectrum(const float* input, float* power) {
    forward(input, spectrumReal_.data(), spectrumImag_.data());
    squaredMagnitudes(spectrumReal_.data(), spectrumImag_.data(), power, binCount());
}

}  // namespace platform::dsp
