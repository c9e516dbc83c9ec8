#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace korvane {

// The 32-bit Mersenne Twister with NumPy's conventions for its doubles (53 random bits from two
// outputs) and for a weighted choice, so a seeded synthesis repeats draw for draw. Meets the
// uniform random bit generator requirements through next().
class MagpieMT19937 {
public:
    static constexpr std::size_t stateSize = 624;
    using result_type = std::uint64_t;

    explicit MagpieMT19937(std::uint32_t seed);

    std::uint32_t genrandInt32() {
        if (mti_ >= stateSize) regenerate();
        std::uint32_t y = mt_[mti_++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }
    // In [0, 1).
    double uniformDouble() {
        const std::uint32_t a = genrandInt32() >> 5;
        const std::uint32_t b = genrandInt32() >> 6;
        return (static_cast<double>(a) * 67108864.0 + static_cast<double>(b)) / 9007199254740992.0;
    }
    // The first output in the low 32 bits, the second in the high.
    std::uint64_t next() {
        const std::uint64_t low = genrandInt32();
        return low | (static_cast<std::uint64_t>(genrandInt32()) << 32);
    }
    result_type operator()() { return next(); }
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

    // An index drawn with weights max(p, 0), summed in double; the last index without drawing
    // when nothing is positive, −1 for an empty list.
    std::int64_t numpyChoice(std::span<const double> probs);

    const std::array<std::uint32_t, stateSize>& mt() const { return mt_; }
    std::size_t mti() const { return mti_; }

private:
    void regenerate();

    std::array<std::uint32_t, stateSize> mt_{};
    std::size_t mti_ = stateSize;
};

// NumPy's weighted choice: running sums of max(p, 0) accumulated in `Accumulator` and kept as
// doubles; the first index whose sum is above u × total (sums equal to it go right), clamped to
// the last index. The last index without drawing when the total is not positive; −1 when empty.
template <typename Accumulator, typename T>
std::int64_t numpyChoice(std::span<const T> probs, MagpieMT19937& generator) {
    if (probs.empty()) return -1;
    std::vector<double> running(probs.size());
    Accumulator sum = 0;
    for (std::size_t i = 0; i < probs.size(); ++i) {
        sum += probs[i] > 0 ? static_cast<Accumulator>(probs[i]) : Accumulator{0};  // NaN counts as 0 too
        running[i] = static_cast<double>(sum);
    }
    const auto last = static_cast<std::int64_t>(running.size()) - 1;
    const double total = running.back();
    if (!(total > 0.0)) return last;
    const double u = generator.uniformDouble() * total;
    return std::min<std::int64_t>(std::upper_bound(running.begin(), running.end(), u) - running.begin(), last);
}

}  // namespace korvane
