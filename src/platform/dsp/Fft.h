#pragma once

#include <cstddef>
#include <vector>

namespace platform::dsp {

// Unscaled discrete Fourier transforms of power-of-two lengths on split
// (separate real and imaginary) arrays:
//   forward X[k] = sum x[n]·e^(-2πikn/N),  inverse x[n] = sum X[k]·e^(+2πikn/N).
// The tables are made once; each object also owns a work area, so one object
// serves one thread at a time.

class ComplexFft {
public:
    enum class Direction { forward, inverse };

    // Lengths 1, 2, 4, 8, ...; anything else throws std::invalid_argument.
    explicit ComplexFft(std::size_t length);

    static bool supportsLength(std::size_t length);
    std::size_t length() const { return length_; }

    // Input and output may be the same arrays; input and output arrays must not
    // otherwise overlap.
    void transform(const float* inReal, const float* inImag, float* outReal, float* outImag,
                   Direction direction = Direction::forward);

    struct Stage {
        int radix;
        std::size_t length;  // sub-transform length this stage splits
        std::size_t stride;
        std::size_t twiddleOffset;
    };

private:
    std::size_t length_;
    std::vector<Stage> stages_;
    std::vector<float> twiddles_;
    std::vector<float> workReal_, workImag_;
};

class RealFft {
public:
    // Lengths 2, 4, 8, ...; anything else throws std::invalid_argument.
    explicit RealFft(std::size_t length);

    static bool supportsLength(std::size_t length);
    std::size_t length() const { return length_; }
    std::size_t binCount() const { return length_ / 2 + 1; }

    // Bins 0 ... N/2 of the spectrum of N real samples; outReal and outImag hold
    // binCount() values each. The imaginary parts of bins 0 and N/2 are 0.
    void forward(const float* input, float* outReal, float* outImag);

    // |X[k]|² = re² + im² of bins 0 ... N/2 (binCount() values).
    void powerSpectrum(const float* input, float* power);

private:
    std::size_t length_;
    ComplexFft half_;
    std::vector<float> twiddleReal_, twiddleImag_;    // e^(-2πik/N), k < N/4
    std::vector<float> spectrumReal_, spectrumImag_;  // for powerSpectrum
};

}  // namespace platform::dsp
