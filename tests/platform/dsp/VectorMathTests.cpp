#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/dsp/InstructionSet.h"
#include "platform/dsp/VectorMath.h"

namespace math = platform::dsp::math;
using platform::dsp::InstructionSet;

namespace {

constexpr InstructionSet allSets[] = {InstructionSet::portable, InstructionSet::avx2, InstructionSet::avx512};

// Makes each instruction set the CPU has current in turn, and the best one again afterwards.
template <typename F>
void forEachSet(F&& f) {
    const InstructionSet best = platform::dsp::activeInstructionSet();
    for (InstructionSet set : allSets) {
        if (!platform::dsp::useInstructionSet(set)) continue;
        SCOPED_TRACE("instruction set " + std::to_string(static_cast<int>(set)));
        f(set);
    }
    platform::dsp::useInstructionSet(best);
}

// Every 97th float from −max to max (about 88 million / 97 per sign), the special values and a
// run of odd lengths, so every tail is taken.
std::vector<float> sweep() {
    std::vector<float> xs;
    for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 97 * 16) {
        const float f = std::bit_cast<float>(bits);
        xs.push_back(f);
        xs.push_back(-f);
    }
    for (float f : {0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()}) {
        xs.push_back(f);
    }
    return xs;
}

// The error of y in units in the last place of the exactly rounded result; results below the
// normal range count as exact when within 2^−140.
double ulps(float y, double exact) {
    if (std::fabs(exact) < 0x1p-126 && std::fabs(static_cast<double>(y) - exact) <= 0x1p-140) return 0;
    if (std::isnan(exact)) return std::isnan(y) ? 0 : INFINITY;
    if (std::isinf(exact)) return y == static_cast<float>(exact) ? 0 : INFINITY;
    const float rounded = static_cast<float>(exact);
    if (std::isinf(rounded)) return std::isinf(y) && (y > 0) == (exact > 0) ? 0 : INFINITY;
    const double unit =
        std::max<double>(std::nextafter(std::fabs(rounded), INFINITY) - std::fabs(rounded), std::numeric_limits<float>::denorm_min());
    return std::fabs(static_cast<double>(y) - exact) / unit;
}

struct Function {
    const char* name;
    void (*vector)(const float*, float*, std::size_t);
    double (*exact)(double);
    double bound;  // ulps
};

double sigmoidExact(double x) {
    return 1 / (1 + std::exp(-x));
}
double siluExact(double x) {
    return std::isinf(x) && x < 0 ? -0.0 : x / (1 + std::exp(-x));
}

const Function functions[] = {
    {"exp", math::exp, [](double x) { return std::exp(x); }, 1},
    {"log", math::log, [](double x) { return std::log(x); }, 1},
    {"sigmoid", math::sigmoid, sigmoidExact, 2},
    {"silu", math::silu, siluExact, 3},
    {"tanh", math::tanh, [](double x) { return std::tanh(x); }, 3},
    {"erf", math::erf, [](double x) { return std::erf(x); }, 3},
};

}  // namespace

TEST(VectorMath, FunctionsStayWithinTheirStatedErrors) {
    const std::vector<float> xs = sweep();
    std::vector<float> ys(xs.size());
    forEachSet([&](InstructionSet) {
        for (const Function& f : functions) {
            f.vector(xs.data(), ys.data(), xs.size());
            double worst = 0;
            float at = 0;
            for (std::size_t i = 0; i < xs.size(); ++i) {
                const double e = ulps(ys[i], f.exact(static_cast<double>(xs[i])));
                if (e > worst) worst = e, at = xs[i];
            }
            EXPECT_LE(worst, f.bound) << f.name << " is off by " << worst << " ulps at " << at;
        }
    });
}

TEST(VectorMath, GeluFormsFollowTheirDefinitions) {
    // The gelu forms inherit their parts' errors; where 1 + erf or 1 + tanh cancels (large
    // negative x) the error is relative to x, as in the definitions.
    const std::vector<float> xs = sweep();
    std::vector<float> ys(xs.size());
    struct Gelu {
        const char* name;
        void (*vector)(const float*, float*, std::size_t);
        double (*exact)(double);
    } forms[] = {
        {"exact", math::geluExact, [](double x) { return 0.5 * x * (1 + std::erf(x / std::sqrt(2.0))); }},
        {"tanh", math::geluTanh, [](double x) { return 0.5 * x * (1 + std::tanh(std::sqrt(2 / M_PI) * (x + 0.044715 * x * x * x))); }},
        {"sigmoid", math::geluSigmoid, [](double x) { return x / (1 + std::exp(-1.702 * x)); }},
    };
    for (const Gelu& g : forms) {
        g.vector(xs.data(), ys.data(), xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const double x = xs[i], exact = g.exact(x);
            if (std::isnan(exact) || std::fabs(x) > 1e30) continue;
            ASSERT_NEAR(ys[i], exact, 1e-6 * std::max(1.0, std::fabs(x))) << g.name << " at " << x;
        }
    }
}

TEST(VectorMath, EveryInstructionSetGivesTheSameBits) {
    std::mt19937 rng(3);
    std::normal_distribution<float> normal(0, 4);
    // 1003 values to work on, and a few more for operands that start further on.
    std::vector<float> x(1010);
    for (float& v : x) v = normal(rng);
    auto run = [&] {
        std::vector<float> out;
        std::vector<float> y(1003);
        for (const Function& f : functions) {
            f.vector(x.data(), y.data(), y.size());
            out.insert(out.end(), y.begin(), y.end());
        }
        for (auto g : {math::geluExact, math::geluTanh, math::geluSigmoid, math::relu}) {
            g(x.data(), y.data(), y.size());
            out.insert(out.end(), y.begin(), y.end());
        }
        for (auto op : {math::Arithmetic::add, math::Arithmetic::subtract, math::Arithmetic::multiply, math::Arithmetic::divide,
                        math::Arithmetic::maximum, math::Arithmetic::minimum}) {
            for (auto [aStep, bStep] : {std::pair<std::size_t, std::size_t>{1, 1}, {0, 1}, {1, 0}}) {
                math::arithmetic(op, x.data(), aStep, x.data() + 7, bStep, y.data(), y.size());
                out.insert(out.end(), y.begin(), y.end());
            }
        }
        for (std::size_t n : {1, 15, 16, 17, 100, 1003}) {
            math::softmax(x.data(), y.data(), n);
            out.insert(out.end(), y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
            double mean = 0, variance = 0;
            math::moments(x.data(), n, mean, variance);
            out.push_back(static_cast<float>(mean));
            out.push_back(static_cast<float>(variance));
            out.push_back(static_cast<float>(mean - static_cast<float>(mean)));
            math::normalize(x.data(), y.data(), n, 0.5f, 0x1p-30f, 2.0f, x.data() + 1, nullptr);
            out.insert(out.end(), y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
            math::scaleAbout(x.data(), y.data(), n, 0.3f, 1.7f, -0.1f);
            out.insert(out.end(), y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
            const float* sources[] = {x.data(), x.data() + 1, x.data() + 2};
            const float weights[] = {0.75f, -2.5f, 0.125f};
            std::vector<float> z(n);
            math::weightedSum({sources, weights, 3, 0.5f, n}, z.data());
            out.insert(out.end(), z.begin(), z.end());
            // Six rows, each a step further on: a block of rows taken together and two alone.
            std::vector<float> rows(6 * n);
            math::weightedSum({sources, weights, 3, 0.5f, n, 6, 1, n}, rows.data());
            out.insert(out.end(), rows.begin(), rows.end());
            std::vector<float> even(n), odd(n);
            math::splitPairs(x.data(), n, even.data(), odd.data());
            out.insert(out.end(), even.begin(), even.begin() + static_cast<std::ptrdiff_t>((n + 1) / 2));
            out.insert(out.end(), odd.begin(), odd.begin() + static_cast<std::ptrdiff_t>(n / 2));
        }
        return out;
    };
    ASSERT_TRUE(platform::dsp::useInstructionSet(InstructionSet::portable));
    const std::vector<float> expected = run();
    forEachSet([&](InstructionSet) {
        const std::vector<float> got = run();
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
    });
}

// maximum and minimum as a < b ? b : a reads, with a NaN operand winning (a's first) and a kept
// when the two compare equal (±0).
TEST(VectorMath, MaximumAndMinimumMatchTheScalarRule) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<float, float>> cases = {
        {1, 2},      {2, 1}, {-0.0f, 0.0f}, {0.0f, -0.0f},          {nan, 1}, {1, nan}, {-nan, nan},
        {-inf, inf}, {3, 3}, {-5, -7},      {0x1p-140f, -0x1p-140f}};
    // The cases again and again, so that full vectors and tails of every width see each one.
    std::vector<float> a, b;
    for (std::size_t i = 0; i < 41; ++i) {
        a.push_back(cases[i % cases.size()].first);
        b.push_back(cases[i % cases.size()].second);
    }
    forEachSet([&](InstructionSet set) {
        for (bool larger : {true, false}) {
            std::vector<float> out(a.size());
            math::arithmetic(larger ? math::Arithmetic::maximum : math::Arithmetic::minimum, a.data(), 1, b.data(), 1, out.data(),
                             a.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                const float x = a[i], y = b[i];
                const float expected = std::isnan(x) ? x : std::isnan(y) ? y : (larger ? (x < y ? y : x) : (y < x ? y : x));
                EXPECT_EQ(std::memcmp(&out[i], &expected, sizeof(float)), 0)
                    << (larger ? "maximum(" : "minimum(") << x << ", " << y << ") on set " << static_cast<int>(set);
            }
        }
    });
}

TEST(VectorMath, RowOperations) {
    const std::vector<float> x = {1, 2, 3, 4, -1, 0.5f, 1000, 2, 0};
    std::vector<float> y(x.size());
    math::softmax(x.data(), y.data(), 4);
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += std::exp(x[i] - 4.0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(y[i], std::exp(x[i] - 4.0) / sum, 2e-7);
    // A large value does not overflow.
    math::softmax(x.data() + 5, y.data(), 3);
    EXPECT_EQ(y[1], 1.0f);
    EXPECT_EQ(y[0], 0.0f);

    double mean = 0, variance = 0;
    math::moments(x.data(), 5, mean, variance);
    EXPECT_DOUBLE_EQ(mean, 1.8);
    EXPECT_DOUBLE_EQ(variance, (0.64 + 0.04 + 1.44 + 4.84 + 7.84) / 5);
    const float gamma[] = {1, 2, 3}, beta[] = {0, 0.5f, -1};
    math::normalize(x.data(), y.data(), 3, 2.0f, 0.0f, 4.0f, gamma, beta);
    EXPECT_EQ(y[0], -4.0f);
    EXPECT_EQ(y[1], 0.5f);
    EXPECT_EQ(y[2], 11.0f);
    // In place, over a full vector and a tail: (x − 2) · 4 + 0.5.
    std::vector<float> scaled(19);
    for (std::size_t i = 0; i < scaled.size(); ++i) scaled[i] = static_cast<float>(i);
    math::scaleAbout(scaled.data(), scaled.data(), scaled.size(), 2.0f, 4.0f, 0.5f);
    for (std::size_t i = 0; i < scaled.size(); ++i) EXPECT_EQ(scaled[i], (static_cast<float>(i) - 2) * 4 + 0.5f) << i;
    std::vector<float> quotient(3);
    math::arithmetic(math::Arithmetic::divide, x.data(), 1, x.data() + 1, 0, quotient.data(), 3);
    EXPECT_EQ(quotient, (std::vector<float>{0.5f, 1.0f, 1.5f}));
    // Two rows of three, the second reading two elements further on, written four apart.
    const float* windows[] = {x.data(), x.data() + 1};
    const float weights[] = {2, -1};
    std::vector<float> weighted(7, 9);
    math::weightedSum({windows, weights, 2, 1, 3, 2, 2, 4}, weighted.data());
    EXPECT_EQ(weighted, (std::vector<float>{1, 2, 3, 9, 3, 10, -1.5f}));
    // Two rows of 37 elements, 40 apart: 18 odd ones, 19 even ones, across full vectors and the
    // tail, written 20 apart with the element after each row's left alone.
    std::vector<float> sequence(77), even(40, -1), odd(40, -1);
    for (std::size_t i = 0; i < sequence.size(); ++i) sequence[i] = static_cast<float>(i);
    math::splitPairs(sequence.data(), 37, even.data(), odd.data(), 2, 40, 20);
    for (std::size_t r = 0; r < 2; ++r) {
        for (std::size_t i = 0; i < 20; ++i) {
            EXPECT_EQ(even[r * 20 + i], i < 19 ? 40.0f * r + 2.0f * i : -1) << r << ", " << i;
            EXPECT_EQ(odd[r * 20 + i], i < 18 ? 40.0f * r + 2.0f * i + 1 : -1) << r << ", " << i;
        }
    }
}

// Every step-th element gains its term and the ones between are left alone, over full vectors
// and tails of every width, ending on the array's last element.
TEST(VectorMath, AddStridedAddsToEveryStepthElement) {
    forEachSet([&](InstructionSet set) {
        for (std::size_t step : {1, 2, 3}) {
            for (std::size_t n : {0, 1, 8, 9, 16, 17, 37}) {
                std::vector<float> x(n), y(n == 0 ? 0 : (n - 1) * step + 1);
                for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5f + static_cast<float>(i);
                for (std::size_t i = 0; i < y.size(); ++i) y[i] = -1000.0f * static_cast<float>(i);
                math::addStrided(x.data(), n, y.data(), step);
                for (std::size_t i = 0; i < y.size(); ++i) {
                    const float expected = -1000.0f * static_cast<float>(i) + (i % step == 0 ? x[i / step] : 0.0f);
                    ASSERT_EQ(y[i], expected) << "set " << static_cast<int>(set) << ", step " << step << ", n " << n << ", element " << i;
                }
            }
        }
    });
}
