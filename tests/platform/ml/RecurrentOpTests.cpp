#include <cmath>
#include <functional>
#include <random>

#include "OpHarness.h"

namespace {

std::vector<double> randomValues(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-0.8, 0.8);
    std::vector<double> v(count);
    for (auto& x : v) x = static_cast<float>(d(rng));  // exactly representable in fp32
    return v;
}

std::string literal(const std::vector<std::size_t>& shape, const std::vector<double>& values) {
    std::string dims, text;
    for (auto d : shape) dims += (dims.empty() ? "" : ", ") + std::to_string(d);
    char buffer[64];
    for (double v : values) {
        std::snprintf(buffer, sizeof buffer, "%a", v);
        text += (text.empty() ? "" : ", ") + std::string(buffer);
    }
    return "tensor<fp32, [" + dims + "]>([" + text + "])";
}

struct Direction {
    std::vector<double> wi, wh, bias;  // [4H, I], [4H, H], [4H]
};

double sigmoid(double v) {
    return 1 / (1 + std::exp(-v));
}

using Function = double (*)(double);

// The gates', the candidate cell's and the output's activations.
struct Activations {
    Function gate = &sigmoid;
    Function cell = static_cast<Function>(&std::tanh);
    Function output = static_cast<Function>(&std::tanh);
};

// One direction over x [s, b, I] from h0, c0 [b, H]; y [s, b, H] and the final h and c.
struct Pass {
    std::vector<double> y, h, c;
};
Pass reference(const std::vector<double>& x, std::size_t s, std::size_t b, std::size_t in, std::size_t hidden, const Direction& w,
               std::vector<double> h, std::vector<double> c, bool backwards, const Activations& f = {}) {
    Pass pass{std::vector<double>(s * b * hidden), {}, {}};
    for (std::size_t n = 0; n < s; ++n) {
        const std::size_t t = backwards ? s - 1 - n : n;
        std::vector<double> next(b * hidden), nextC(b * hidden);
        for (std::size_t r = 0; r < b; ++r) {
            for (std::size_t j = 0; j < hidden; ++j) {
                double z[4];
                for (std::size_t g = 0; g < 4; ++g) {
                    const std::size_t row = g * hidden + j;
                    double sum = w.bias.empty() ? 0 : w.bias[row];
                    for (std::size_t k = 0; k < in; ++k) sum += w.wi[row * in + k] * x[(t * b + r) * in + k];
                    for (std::size_t k = 0; k < hidden; ++k) sum += w.wh[row * hidden + k] * h[r * hidden + k];
                    z[g] = sum;
                }
                const double cell = f.gate(z[1]) * c[r * hidden + j] + f.gate(z[0]) * f.cell(z[3]);
                nextC[r * hidden + j] = cell;
                next[r * hidden + j] = f.gate(z[2]) * f.output(cell);
            }
        }
        h = next;
        c = nextC;
        for (std::size_t i = 0; i < b * hidden; ++i) pass.y[t * b * hidden + i] = h[i];
    }
    pass.h = h;
    pass.c = c;
    return pass;
}

// Both directions side by side on the last axis.
std::vector<double> interleave(const std::vector<double>& a, const std::vector<double>& b, std::size_t hidden) {
    std::vector<double> out;
    for (std::size_t r = 0; r < a.size() / hidden; ++r) {
        out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(r * hidden),
                   a.begin() + static_cast<std::ptrdiff_t>((r + 1) * hidden));
        out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(r * hidden),
                   b.begin() + static_cast<std::ptrdiff_t>((r + 1) * hidden));
    }
    return out;
}

Direction direction(std::size_t in, std::size_t hidden, unsigned seed, bool bias = true) {
    return {randomValues(4 * hidden * in, seed), randomValues(4 * hidden * hidden, seed + 1),
            bias ? randomValues(4 * hidden, seed + 2) : std::vector<double>{}};
}

std::string weightArgs(const Direction& w, std::size_t in, std::size_t hidden, const std::string& suffix) {
    std::string text = ", weight_ih" + suffix + " = " + literal({4 * hidden, in}, w.wi) + ", weight_hh" + suffix + " = " +
                       literal({4 * hidden, hidden}, w.wh);
    if (!w.bias.empty()) text += ", bias" + suffix + " = " + literal({4 * hidden}, w.bias);
    return text;
}

std::string dims(std::size_t a, std::size_t b, std::size_t c) {
    return "tensor<fp32, [" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) + "]>";
}

constexpr std::size_t S = 4, B = 2, I = 3, H = 5;

}  // namespace

TEST(RecurrentOps, LstmDirectionsAgainstAReference) {
    OpHarness h;
    const auto x = randomValues(S * B * I, 1);
    const auto h0 = randomValues(B * 2 * H, 2), c0 = randomValues(B * 2 * H, 3);
    const std::vector<double> h0f(h0.begin(), h0.begin() + B * H), c0f(c0.begin(), c0.begin() + B * H);
    const auto forward = direction(I, H, 10), backward = direction(I, H, 20, false);
    const std::string inputs = dims(S, B, I) + " x, " + dims(1, B, H) + " h0, " + dims(1, B, H) + " c0";
    const std::map<std::string, TensorValue> feed = {{"x", f32({S, B, I}, x)}, {"h0", f32({1, B, H}, h0f)}, {"c0", f32({1, B, H}, c0f)}};

    const Pass fwd = reference(x, S, B, I, H, forward, h0f, c0f, false);
    const Pass rev = reference(x, S, B, I, H, forward, h0f, c0f, true);
    const std::string outputs = dims(S, B, H) + " y, " + dims(1, B, H) + " hn, " + dims(1, B, H) + " cn";
    for (const auto& [name, dir, pass] : {std::tuple{"forward", "forward", fwd}, std::tuple{"reverse", "reverse", rev}}) {
        auto out = h.run(inputs,
                         "        " + outputs + " = lstm(x = x, initial_h = h0, initial_c = c0" + weightArgs(forward, I, H, "") +
                             ", direction = string(\"" + dir + "\"), output_sequence = true);",
                         feed, "y, hn, cn");
        expectTensor(out.multiArray("y"), f32({S, B, H}, pass.y), 1e-5, name);
        expectTensor(out.multiArray("hn"), f32({1, B, H}, pass.h), 1e-5, name);
        expectTensor(out.multiArray("cn"), f32({1, B, H}, pass.c), 1e-5, name);
    }

    // Both ways: the backward direction has its own weights and the second half of each state.
    const std::vector<double> h0b(h0.begin() + B * H, h0.end()), c0b(c0.begin() + B * H, c0.end());
    std::vector<double> h0both, c0both;
    h0both = interleave(h0f, h0b, H);
    c0both = interleave(c0f, c0b, H);
    const Pass bwd = reference(x, S, B, I, H, backward, h0b, c0b, true);
    const std::string both = dims(S, B, I) + " x, " + dims(1, B, 2 * H) + " h0, " + dims(1, B, 2 * H) + " c0";
    const std::map<std::string, TensorValue> bothFeed = {
        {"x", f32({S, B, I}, x)}, {"h0", f32({1, B, 2 * H}, h0both)}, {"c0", f32({1, B, 2 * H}, c0both)}};
    for (bool sequence : {true, false}) {
        const std::size_t steps = sequence ? S : 1;
        auto out = h.run(both,
                         "        " + dims(steps, B, 2 * H) + " y, " + dims(1, B, 2 * H) + " hn, " + dims(1, B, 2 * H) +
                             " cn = lstm(x = x, initial_h = h0, initial_c = c0" + weightArgs(forward, I, H, "") +
                             weightArgs(backward, I, H, "_back") +
                             ", direction = string(\"bidirectional\"), output_sequence = " + (sequence ? "true" : "false") + ");",
                         bothFeed, "y, hn, cn");
        const auto finals = interleave(fwd.h, bwd.h, H);
        expectTensor(out.multiArray("y"), f32({steps, B, 2 * H}, sequence ? interleave(fwd.y, bwd.y, H) : finals), 1e-5);
        expectTensor(out.multiArray("hn"), f32({1, B, 2 * H}, finals), 1e-5);
        expectTensor(out.multiArray("cn"), f32({1, B, 2 * H}, interleave(fwd.c, bwd.c, H)), 1e-5);
    }
}

// States wider than a vector, with a tail, and each activation the op names.
TEST(RecurrentOps, LstmActivationsOverWideStates) {
    OpHarness h;
    constexpr std::size_t wide = 37;
    const auto x = randomValues(S * B * I, 60);
    const auto h0 = randomValues(B * wide, 61), c0 = randomValues(B * wide, 62);
    const auto w = direction(I, wide, 70);
    const Function relu = [](double v) { return v > 0 ? v : 0.0; };
    const Function linear = [](double v) { return v; };
    const std::string inputs = dims(S, B, I) + " x, " + dims(1, B, wide) + " h0, " + dims(1, B, wide) + " c0";
    const std::map<std::string, TensorValue> feed = {
        {"x", f32({S, B, I}, x)}, {"h0", f32({1, B, wide}, h0)}, {"c0", f32({1, B, wide}, c0)}};
    struct Case {
        const char* names;
        Activations f;
        double tolerance = 1e-5;
    };
    const Function tanh = static_cast<Function>(&std::tanh);
    for (const auto& [names, f, tolerance] : {Case{"", {}},
                                              Case{", recurrent_activation = string(\"sigmoid\"), cell_activation = string(\"relu\"), "
                                                   "activation = string(\"linear\")",
                                                   {&sigmoid, relu, linear}},
                                              Case{", recurrent_activation = string(\"tanh\"), cell_activation = string(\"linear\"), "
                                                   "activation = string(\"relu\")",
                                                   {tanh, linear, relu},
                                                   5e-5}}) {  // an unbounded cell gate lets rounding grow
        const Pass pass = reference(x, S, B, I, wide, w, h0, c0, false, f);
        auto out = h.run(inputs,
                         "        " + dims(S, B, wide) + " y, " + dims(1, B, wide) + " hn, " + dims(1, B, wide) +
                             " cn = lstm(x = x, initial_h = h0, initial_c = c0" + weightArgs(w, I, wide, "") + ", output_sequence = true" +
                             names + ");",
                         feed, "y, hn, cn");
        expectTensor(out.multiArray("y"), f32({S, B, wide}, pass.y), tolerance, names);
        expectTensor(out.multiArray("cn"), f32({1, B, wide}, pass.c), tolerance, names);
    }
}

TEST(RecurrentOps, StackedLayersFeedEachOther) {
    OpHarness h;
    const auto x = randomValues(S * B * I, 5);
    const std::vector<double> zeros(B * H, 0.0);
    const auto first = direction(I, H, 30), second = direction(H, H, 40);
    const Pass one = reference(x, S, B, I, H, first, zeros, zeros, false);
    const Pass two = reference(one.y, S, B, H, H, second, zeros, zeros, false);
    const std::string state = literal({1, B, H}, zeros);
    auto out =
        h.run(dims(S, B, I) + " x",
              "        " + dims(S, B, H) + " y1, " + dims(1, B, H) + " h1, " + dims(1, B, H) + " c1 = lstm(x = x, initial_h = " + state +
                  ", initial_c = " + state + weightArgs(first, I, H, "") + ", output_sequence = true);\n        " + dims(S, B, H) + " y, " +
                  dims(1, B, H) + " h2, " + dims(1, B, H) + " c2 = lstm(x = y1, initial_h = " + state + ", initial_c = " + state +
                  weightArgs(second, H, H, "") + ", output_sequence = true);",
              {{"x", f32({S, B, I}, x)}});
    expectTensor(out.multiArray("y"), f32({S, B, H}, two.y), 1e-5);
}

TEST(RecurrentOps, LstmRefusals) {
    OpHarness h;
    const auto w = direction(2, 1, 50);
    const std::string state = literal({1, 1, 1}, {0});
    auto program = [&](const std::string& extra, const std::string& weights) {
        return "        " + dims(3, 1, 1) + " y, " + dims(1, 1, 1) + " hn, " + dims(1, 1, 1) + " cn = lstm(x = x, initial_h = " + state +
               ", initial_c = " + state + weights + extra + ");";
    };
    auto error = [&](const std::string& extra, const std::string& weights) {
        return h.error(dims(3, 1, 2) + " x", program(extra, weights), {{"x", f32({3, 1, 2}, std::vector<double>(6, 0.5))}}, "y, hn, cn");
    };
    const std::string good = weightArgs(w, 2, 1, "");
    EXPECT_EQ(error(", output_sequence = true", good), "");
    EXPECT_NE(error(", output_sequence = true", weightArgs(w, 1, 2, "")).find("weight"), std::string::npos);
    EXPECT_NE(error(", direction = string(\"sideways\")", good).find("direction"), std::string::npos);
    EXPECT_NE(error(", recurrent_activation = string(\"softsign\")", good).find("recurrent_activation"), std::string::npos);
    EXPECT_NE(error(", clip = fp32(1), output_sequence = true", good).find("not supported"), std::string::npos);
}
