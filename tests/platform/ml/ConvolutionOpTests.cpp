#include <array>
#include <random>
#include <sstream>
#include <thread>

#include "OpHarness.h"
#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/Gemm.h"

namespace {

// One convolution, described once for the program and for the direct reference below.
struct Conv {
    std::string name;
    bool transposed = false;
    std::vector<std::size_t> x;       // [batch, channels, spatial...]
    std::vector<std::size_t> weight;  // conv: [out, in/groups, k...]; conv_transpose: [in, out/groups, k...]
    std::size_t groups = 1;
    std::vector<std::size_t> strides{}, dilations{};  // empty: all 1
    std::string padType = "valid";
    std::vector<std::size_t> pad{};          // custom: before/after per dimension
    std::vector<std::size_t> outputShape{};  // conv_transpose only, optional
    bool bias = false;
};

std::string list(const std::vector<std::size_t>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
    return "[" + s + "]";
}

std::string values(const std::vector<double>& v) {
    std::ostringstream s;
    s << "[";
    for (std::size_t i = 0; i < v.size(); ++i) s << (i ? ", " : "") << v[i];
    return s.str() + "]";
}

std::size_t count(const std::vector<std::size_t>& shape) {
    std::size_t n = 1;
    for (std::size_t d : shape) n *= d;
    return n;
}

// Small integers, so every sum is exact whatever its order.
std::vector<double> integers(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<double> v(n);
    for (auto& x : v) x = static_cast<double>(static_cast<int>(rng() % 7) - 3);
    return v;
}

struct Geometry {
    std::size_t spatial;
    std::array<std::size_t, 2> in{1, 1}, k{1, 1}, s{1, 1}, d{1, 1}, out{1, 1};
    std::array<long, 2> before{0, 0};
};

Geometry geometry(const Conv& c) {
    Geometry g;
    g.spatial = c.x.size() - 2;
    for (std::size_t i = 0; i < g.spatial; ++i) {
        const std::size_t at = 2 - g.spatial + i;
        g.in[at] = c.x[2 + i];
        g.k[at] = c.weight[2 + i];
        if (!c.strides.empty()) g.s[at] = c.strides[i];
        if (!c.dilations.empty()) g.d[at] = c.dilations[i];
        const long span = static_cast<long>(g.d[at] * (g.k[at] - 1) + 1), n = static_cast<long>(g.in[at]), s = static_cast<long>(g.s[at]);
        long before = 0, after = 0;
        if (c.padType == "custom") {
            before = static_cast<long>(c.pad[2 * i]);
            after = static_cast<long>(c.pad[2 * i + 1]);
        }
        if (!c.transposed) {
            if (c.padType == "same" || c.padType == "same_lower") {
                const long size = (n + s - 1) / s, total = std::max(0L, (size - 1) * s + span - n);
                before = c.padType == "same" ? total / 2 : total - total / 2;
                after = total - before;
            }
            g.out[at] = static_cast<std::size_t>((n + before + after - span) / s + 1);
        } else {
            const long full = (n - 1) * s + span;
            long size = c.padType == "same" ? n * s : full - before - after;
            if (!c.outputShape.empty()) size = static_cast<long>(c.outputShape[2 + i]);
            if (c.padType == "same") before = std::max(0L, full - size) / 2;
            g.out[at] = static_cast<std::size_t>(size);
        }
        g.before[at] = before;
    }
    return g;
}

// The output shape and values, by the definition: every (output, input, tap) triple that
// lines up contributes weight · input.
TensorValue reference(const Conv& c, const std::vector<double>& x, const std::vector<double>& w, const std::vector<double>& bias) {
    const Geometry g = geometry(c);
    const std::size_t batch = c.x[0], in = c.x[1];
    const std::size_t out = c.transposed ? c.weight[1] * c.groups : c.weight[0];
    const std::size_t inG = in / c.groups, outG = out / c.groups;
    std::vector<std::size_t> shape{batch, out};
    for (std::size_t i = 2 - g.spatial; i < 2; ++i) shape.push_back(g.out[i]);
    std::vector<double> y(count(shape));
    for (std::size_t b = 0; b < batch; ++b) {
        for (std::size_t o = 0; o < out; ++o) {
            for (std::size_t p = 0; p < g.out[0] * g.out[1]; ++p) y[(b * out + o) * g.out[0] * g.out[1] + p] = c.bias ? bias[o] : 0;
        }
        for (std::size_t ci = 0; ci < in; ++ci) {
            const std::size_t group = ci / inG;
            for (std::size_t oc = group * outG; oc < (group + 1) * outG; ++oc) {
                for (std::size_t kh = 0; kh < g.k[0]; ++kh) {
                    for (std::size_t kw = 0; kw < g.k[1]; ++kw) {
                        const double tap = c.transposed ? w[((ci * outG + oc % outG) * g.k[0] + kh) * g.k[1] + kw]
                                                        : w[((oc * inG + ci % inG) * g.k[0] + kh) * g.k[1] + kw];
                        for (std::size_t oh = 0; oh < g.out[0]; ++oh) {
                            for (std::size_t ow = 0; ow < g.out[1]; ++ow) {
                                long ih, iw;
                                if (!c.transposed) {
                                    ih = static_cast<long>(oh * g.s[0] + kh * g.d[0]) - g.before[0];
                                    iw = static_cast<long>(ow * g.s[1] + kw * g.d[1]) - g.before[1];
                                } else {
                                    // oh = ih·s + kh·d − before
                                    const long th = static_cast<long>(oh) + g.before[0] - static_cast<long>(kh * g.d[0]);
                                    const long tw = static_cast<long>(ow) + g.before[1] - static_cast<long>(kw * g.d[1]);
                                    if (th < 0 || tw < 0 || th % static_cast<long>(g.s[0]) || tw % static_cast<long>(g.s[1])) continue;
                                    ih = th / static_cast<long>(g.s[0]);
                                    iw = tw / static_cast<long>(g.s[1]);
                                }
                                if (ih < 0 || iw < 0 || ih >= static_cast<long>(g.in[0]) || iw >= static_cast<long>(g.in[1])) continue;
                                y[((b * out + oc) * g.out[0] + oh) * g.out[1] + ow] +=
                                    tap *
                                    x[((b * in + ci) * g.in[0] + static_cast<std::size_t>(ih)) * g.in[1] + static_cast<std::size_t>(iw)];
                            }
                        }
                    }
                }
            }
        }
    }
    return f32(shape, y);
}

void check(OpHarness& h, const Conv& c) {
    SCOPED_TRACE(c.name);
    const auto x = integers(count(c.x), 1);
    const auto w = integers(count(c.weight), 2);
    const std::size_t out = c.transposed ? c.weight[1] * c.groups : c.weight[0];
    const auto bias = integers(out, 3);
    const TensorValue expected = reference(c, x, w, bias);
    std::string args = "x = x, weight = tensor<fp32, " + list(c.weight) + ">(" + values(w) + ")";
    if (c.bias) args += ", bias = tensor<fp32, [" + std::to_string(out) + "]>(" + values(bias) + ")";
    const std::size_t spatial = c.x.size() - 2;
    if (!c.strides.empty()) args += ", strides = tensor<int32, [" + std::to_string(spatial) + "]>(" + list(c.strides) + ")";
    if (!c.dilations.empty()) args += ", dilations = tensor<int32, [" + std::to_string(spatial) + "]>(" + list(c.dilations) + ")";
    if (!c.pad.empty()) args += ", pad = tensor<int32, [" + std::to_string(c.pad.size()) + "]>(" + list(c.pad) + ")";
    if (!c.outputShape.empty())
        args += ", output_shape = tensor<int32, [" + std::to_string(c.outputShape.size()) + "]>(" + list(c.outputShape) + ")";
    args += ", pad_type = string(\"" + c.padType + "\"), groups = int32(" + std::to_string(c.groups) + ")";
    const std::string body = "tensor<fp32, " + list(expected.shape) + "> y = " + (c.transposed ? "conv_transpose" : "conv") + "(" + args +
                             ")[name = string(\"y\")];";
    try {
        auto result = h.run("tensor<fp32, " + list(c.x) + "> x", body, {{"x", f32(c.x, x)}});
        expectTensor(result.multiArray("y"), expected, 0, c.name);
    } catch (const platform::ml::ModelError& e) {
        ADD_FAILURE() << e.description();
    }
}

// The plain way to a convolution's result: its column matrix built in full, then one product
// per group with the weights. Values that are not small integers, so a change in the order of
// any sum shows.
std::vector<float> throughColumnsTransposed(const Conv& c, const std::vector<float>& x, const std::vector<float>& w,
                                            const std::vector<float>& bias);

std::vector<float> throughColumns(const Conv& c, const std::vector<float>& x, const std::vector<float>& w, const std::vector<float>& bias) {
    if (c.transposed) return throughColumnsTransposed(c, x, w, bias);
    const Geometry g = geometry(c);
    const std::size_t batch = c.x[0], in = c.x[1], out = c.weight[0], inG = in / c.groups, outG = out / c.groups;
    const std::size_t taps = g.k[0] * g.k[1], rows = inG * taps, plane = g.out[0] * g.out[1];
    std::vector<float> y(batch * out * plane), columns(rows * plane);
    for (std::size_t b = 0; b < batch; ++b) {
        for (std::size_t group = 0; group < c.groups; ++group) {
            for (std::size_t row = 0; row < rows; ++row) {
                const std::size_t ci = group * inG + row / taps, kh = row % taps / g.k[1], kw = row % g.k[1];
                for (std::size_t p = 0; p < plane; ++p) {
                    const long ih = static_cast<long>(p / g.out[1] * g.s[0] + kh * g.d[0]) - g.before[0];
                    const long iw = static_cast<long>(p % g.out[1] * g.s[1] + kw * g.d[1]) - g.before[1];
                    const bool inside = ih >= 0 && iw >= 0 && ih < static_cast<long>(g.in[0]) && iw < static_cast<long>(g.in[1]);
                    columns[row * plane + p] =
                        inside ? x[((b * in + ci) * g.in[0] + static_cast<std::size_t>(ih)) * g.in[1] + static_cast<std::size_t>(iw)]
                               : 0.0f;
                }
            }
            platform::dsp::GemmEpilogue epilogue;
            if (c.bias) epilogue.rowBias = bias.data() + group * outG;
            platform::dsp::gemm(false, false, outG, plane, rows, w.data() + group * outG * rows, rows, columns.data(), plane, 0.0f,
                                y.data() + (b * out + group * outG) * plane, plane, epilogue);
        }
    }
    return y;
}

// A transposed convolution's plain way: the weights' product with the input gives each input
// position's contribution at every output channel and tap, added to the output tap by tap.
std::vector<float> throughColumnsTransposed(const Conv& c, const std::vector<float>& x, const std::vector<float>& w,
                                            const std::vector<float>& bias) {
    const Geometry g = geometry(c);
    const std::size_t batch = c.x[0], in = c.x[1], inG = in / c.groups, outG = c.weight[1], out = outG * c.groups;
    const std::size_t taps = g.k[0] * g.k[1], rows = outG * taps, plane = g.in[0] * g.in[1], outPlane = g.out[0] * g.out[1];
    std::vector<float> y(batch * out * outPlane), columns(rows * plane);
    for (std::size_t b = 0; b < batch; ++b) {
        for (std::size_t group = 0; group < c.groups; ++group) {
            platform::dsp::gemm(true, false, rows, plane, inG, w.data() + group * inG * rows, rows,
                                x.data() + (b * in + group * inG) * plane, plane, 0.0f, columns.data(), plane);
            for (std::size_t row = 0; row < rows; ++row) {
                const std::size_t oc = group * outG + row / taps, kh = row % taps / g.k[1], kw = row % g.k[1];
                float* target = y.data() + (b * out + oc) * outPlane;
                if (row % taps == 0) std::fill(target, target + outPlane, c.bias ? bias[oc] : 0.0f);
                for (std::size_t p = 0; p < plane; ++p) {
                    const long oh = static_cast<long>(p / g.in[1] * g.s[0] + kh * g.d[0]) - g.before[0];
                    const long ow = static_cast<long>(p % g.in[1] * g.s[1] + kw * g.d[1]) - g.before[1];
                    if (oh >= 0 && ow >= 0 && oh < static_cast<long>(g.out[0]) && ow < static_cast<long>(g.out[1]))
                        target[static_cast<std::size_t>(oh) * g.out[1] + static_cast<std::size_t>(ow)] += columns[row * plane + p];
                }
            }
        }
    }
    return y;
}

}  // namespace

// The weights are given both as inputs and as constants: a constant weight is packed for
// products over few positions, which take the positions as rows, and must give the same bits.
TEST(ConvolutionOps, ConvolutionsGiveTheBitsOfTheProductWithTheirColumns) {
    OpHarness h;
    // Rows of the column matrix past one depth block (259), positions that end mid-panel and
    // span output rows, taps that see only padding, more output channels than a row block, fewer
    // positions than a panel, and transposed convolutions (in one block of columns).
    const std::vector<Conv> cases = {
        {"1-D same, dilation 3, 259 rows", false, {1, 37, 101}, {5, 37, 7}, 1, {}, {3}, "same", {}, {}, true},
        {"1-D stride 2, custom padding, groups 2", false, {2, 6, 75}, {4, 3, 3}, 2, {2}, {}, "custom", {3, 2}, {}, true},
        {"1-D kernel longer than the input", false, {1, 3, 3}, {2, 3, 5}, 1, {}, {2}, "same"},
        {"1-D 250 output channels over few positions", false, {1, 4, 40}, {250, 4, 3}, 1, {}, {}, "same", {}, {}, true},
        {"2-D stride (2, 1), dilation (1, 2), odd width", false, {1, 5, 9, 13}, {3, 5, 3, 3}, 1, {2, 1}, {1, 2}, "custom", {1, 2, 2, 1}},
        {"2-D same, groups 3", false, {1, 6, 11, 7}, {6, 2, 2, 3}, 3, {}, {}, "same", {}, {}, true},
        {"1-D two positions, 259 rows, groups 2", false, {2, 74, 8}, {30, 37, 7}, 2, {}, {}, "valid", {}, {}, true},
        {"1-D pointwise over three positions", false, {1, 300, 3}, {5, 300, 1}, 1, {}, {}, "valid", {}, {}, true},
        {"2-D pointwise over 20 × 13 positions, 259 rows, groups 2", false, {1, 518, 20, 13}, {30, 259, 1, 1}, 2, {}, {}, "same", {}, {}, true},
        {"2-D 4 × 4 positions, stride 2", false, {1, 3, 8, 8}, {7, 3, 3, 3}, 1, {2, 2}, {}, "same"},
        {"transposed, 1-D over two positions, 300 input channels", true, {1, 300, 2}, {300, 20, 4}, 1, {2}, {}, "valid", {}, {}, true},
        {"transposed, 1-D over 40 positions, groups 2", true, {2, 6, 40}, {6, 3, 5}, 2, {3}, {}, "custom", {1, 2}, {}, true},
        {"transposed, 2-D over 3 × 2 positions", true, {1, 4, 3, 2}, {4, 3, 3, 3}, 1, {2, 2}, {}, "custom", {1, 1, 0, 1}},
        {"1-D five positions, stride 2, dilation 2, padding, groups 2",
         false,
         {2, 8, 11},
         {6, 4, 3},
         2,
         {2},
         {2},
         "custom",
         {2, 1},
         {},
         true},
        {"1-D 17 positions, 300 rows", false, {1, 100, 19}, {20, 100, 3}, 1, {}, {}, "valid", {}, {}, true},
        {"2-D 3 × 4 positions, dilation 2, groups 3", false, {1, 9, 6, 7}, {6, 3, 2, 2}, 3, {2, 2}, {2, 2}, "same", {}, {}, true},
        {"1-D one output channel over 700 positions, 259 rows, dilation 2",
         false,
         {1, 37, 700},
         {1, 37, 7},
         1,
         {},
         {2},
         "same",
         {},
         {},
         true},
        {"1-D one output channel over three positions, stride 3", false, {2, 4, 10}, {1, 4, 3}, 1, {3}, {}, "valid"},
        {"2-D one output channel per group, stride 2, groups 2",
         false,
         {1, 6, 9, 11},
         {2, 3, 3, 3},
         2,
         {2, 2},
         {},
         "custom",
         {1, 0, 2, 1},
         {},
         true},
        {"transposed, 1-D one position, groups 2, dilation 2", true, {2, 6, 1}, {6, 5, 4}, 2, {2}, {2}, "custom", {1, 2}, {}, true},
        {"transposed, 1-D over 16 positions, 260 input channels", true, {1, 260, 16}, {260, 9, 3}, 1, {3}, {}, "valid"},
        {"transposed, 1-D over 45 positions, stride 2, kernel 4", true, {1, 8, 45}, {8, 6, 4}, 1, {2}, {}, "custom", {1, 1}, {}, true},
        // Few weights per output channel and several outputs per group: taps summed from strip
        // copies of the input, several outputs at a time and the rest one by one.
        {"2-D one input channel to 9, stride 2, padding 1, odd width",
         false,
         {1, 1, 61, 75},
         {9, 1, 3, 3},
         1,
         {2, 2},
         {},
         "custom",
         {1, 1, 1, 1},
         {},
         true},
        {"2-D one input channel to 6, stride 1, no bias", false, {2, 1, 40, 37}, {6, 1, 3, 3}, 1, {}, {}, "same"},
        {"2-D 2 input channels per group to 5, groups 2, dilation 2",
         false,
         {1, 4, 23, 90},
         {10, 2, 3, 2},
         2,
         {1, 2},
         {2, 2},
         "custom",
         {2, 1, 0, 3},
         {},
         true},
        {"1-D 3 input channels per group, 10 taps", false, {1, 6, 300}, {8, 3, 10}, 2, {3}, {}, "same"},
        {"transposed, 2-D over 5 × 40 positions, stride 2, dilation (1, 2)",
         true,
         {1, 3, 5, 40},
         {3, 2, 2, 3},
         1,
         {1, 2},
         {1, 2},
         "custom",
         {0, 1, 2, 1},
         {},
         true},
    };
    const std::size_t budget = platform::dsp::computeThreadBudget();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> real(-1, 1);
        auto random = [&](std::size_t n) {
            std::vector<float> v(n);
            for (auto& e : v) e = real(rng);
            return v;
        };
        const std::size_t outChannels = c.transposed ? c.weight[1] * c.groups : c.weight[0];
        const auto x = random(count(c.x)), w = random(count(c.weight)), bias = random(outChannels);
        const std::vector<double> xd(x.begin(), x.end()), wd(w.begin(), w.end()), biasd(bias.begin(), bias.end());
        const std::string biasShape = "[" + std::to_string(outChannels) + "]";
        std::string args = "x = x, weight = w";
        if (c.bias) args += ", bias = bias";
        const std::size_t spatial = c.x.size() - 2;
        if (!c.strides.empty()) args += ", strides = tensor<int32, [" + std::to_string(spatial) + "]>(" + list(c.strides) + ")";
        if (!c.dilations.empty()) args += ", dilations = tensor<int32, [" + std::to_string(spatial) + "]>(" + list(c.dilations) + ")";
        if (!c.pad.empty()) args += ", pad = tensor<int32, [" + std::to_string(c.pad.size()) + "]>(" + list(c.pad) + ")";
        args += ", pad_type = string(\"" + c.padType + "\"), groups = int32(" + std::to_string(c.groups) + ")";
        const std::vector<std::size_t> shape = reference(c, std::vector<double>(xd.size()), std::vector<double>(wd.size()), biasd).shape;
        const std::string statement =
            "tensor<fp32, " + list(shape) + "> y = " + (c.transposed ? "conv_transpose(" : "conv(") + args + ")[name = string(\"y\")];";
        const auto model = h.load(
            "tensor<fp32, " + list(c.x) + "> x, tensor<fp32, " + list(c.weight) + "> w, tensor<fp32, " + biasShape + "> bias", statement);
        testsupport::TinyBundle constantBundle("Constant" + std::to_string(&c - cases.data()));
        constantBundle.weights("w", w).weights("bias", bias);
        std::string constants =
            "tensor<fp32, " + list(c.weight) + "> w = const()[name = string(\"w\"), val = tensor<fp32, " + list(c.weight) + ">(${w})];\n";
        if (c.bias)
            constants += "tensor<fp32, " + biasShape + "> bias = const()[name = string(\"bias\"), val = tensor<fp32, " + biasShape +
                         ">(${bias})];\n";
        constantBundle.main("tensor<fp32, " + list(c.x) + "> x", constants + statement, "y");
        const auto withConstants = constantBundle.load(h.folder());
        const std::vector<float> expected = throughColumns(c, x, w, bias);
        for (std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
            platform::dsp::setComputeThreadBudget(threads);
            std::map<std::string, platform::ml::MultiArray> arrays;
            arrays.emplace("x", testsupport::makeArray(c.x, xd, platform::ml::MultiArrayDataType::float32));
            arrays.emplace("w", testsupport::makeArray(c.weight, wd, platform::ml::MultiArrayDataType::float32));
            arrays.emplace("bias", testsupport::makeArray({outChannels}, biasd, platform::ml::MultiArrayDataType::float32));
            const auto y = testsupport::elements(model->predict(testsupport::features(arrays)).multiArray("y"));
            const auto fromConstants =
                testsupport::elements(withConstants->predict(testsupport::features({{"x", arrays.at("x")}})).multiArray("y"));
            ASSERT_EQ(y.size(), expected.size());
            ASSERT_EQ(fromConstants.size(), expected.size());
            for (std::size_t i = 0; i < y.size(); ++i) {
                ASSERT_EQ(y[i], static_cast<double>(expected[i])) << threads << " threads, element " << i;
                ASSERT_EQ(fromConstants[i], static_cast<double>(expected[i])) << threads << " threads, constant weights, element " << i;
            }
        }
    }
    platform::dsp::setComputeThreadBudget(budget);
}

// One program over few positions and then many, and from two threads at once: a constant weight
// packed for the few serves every later call, and the many still read it as it is.
TEST(ConvolutionOps, ConstantWeightsServeFewAndManyPositionsAlike) {
    const Conv conv{"conv", false, {1, 6, 0}, {8, 6, 3}, 1, {}, {}, "same", {}, {}, true};
    const Conv up{"conv_transpose", true, {1, 8, 0}, {8, 4, 4}, 1, {2}, {}, "valid", {}, {}, true};
    const auto convWeight = integers(count(conv.weight), 2), convBias = integers(8, 3);
    const auto upWeight = integers(count(up.weight), 4), upBias = integers(4, 5);
    auto literal = [](const std::vector<std::size_t>& shape, const std::vector<double>& v) {
        return "tensor<fp32, " + list(shape) + ">(" + values(v) + ")";
    };
    testsupport::TemporaryDirectory dir{"ravik-ml"};
    testsupport::TinyBundle b("FewAndMany");
    b.main("tensor<fp32, [1, 6, ?]> x",
           "tensor<fp32, [1, 8, ?]> p = conv(x = x, weight = " + literal(conv.weight, convWeight) + ", bias = " + literal({8}, convBias) +
               ", pad_type = string(\"same\"));\n"
               "tensor<fp32, [1, 4, ?]> y = conv_transpose(x = p, weight = " +
               literal(up.weight, upWeight) + ", bias = " + literal({4}, upBias) + ", strides = tensor<int32, [1]>([2]));",
           "y");
    b.shapeRange("x", {{1, 1}, {6, 6}, {1, 64}});
    // Whether `model` gives the right result for `width` positions.
    auto matches = [&](const platform::ml::Model& model, std::size_t width) {
        const auto x = integers(6 * width, static_cast<unsigned>(width));
        Conv c = conv, u = up;
        c.x[2] = width;
        u.x[2] = width;
        const TensorValue expected = reference(u, reference(c, x, convWeight, convBias).values, upWeight, upBias);
        const auto y = model.predict(testsupport::features({{"x", testsupport::makeArray({1, 6, width}, x)}})).multiArray("y");
        return y.shape() == expected.shape && testsupport::elements(y) == expected.values;
    };
    const auto model = b.load(dir.path());
    for (std::size_t width : {2, 40, 1, 17, 3}) EXPECT_TRUE(matches(*model, width)) << width << " positions";
    // A fresh copy, so that both threads want the weights packed at once.
    const auto shared = b.load(dir.path());
    std::array<bool, 2> right{};
    std::array<std::thread, 2> threads;
    for (std::size_t t = 0; t < threads.size(); ++t) {
        threads[t] = std::thread([&, t] {
            right[t] = true;
            for (std::size_t width : {std::size_t{2} + t, std::size_t{30}, std::size_t{1}}) right[t] = matches(*shared, width) && right[t];
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(right[0] && right[1]);
}

TEST(ConvolutionOps, ConvMatchesTheDefinition) {
    OpHarness h;
    const std::vector<Conv> cases = {
        {"1-D valid with bias", false, {2, 3, 9}, {4, 3, 3}, 1, {}, {}, "valid", {}, {}, true},
        {"1-D same, stride 2, dilation 2", false, {1, 2, 10}, {3, 2, 4}, 1, {2}, {2}, "same", {}, {}, true},
        {"1-D same_lower, even kernel", false, {1, 2, 7}, {2, 2, 4}, 1, {}, {}, "same_lower"},
        {"1-D depthwise, kernel 5, same", false, {1, 4, 12}, {4, 1, 5}, 4, {}, {}, "same", {}, {}, true},
        {"1-D pointwise", false, {2, 5, 6}, {3, 5, 1}, 1, {}, {}, "valid", {}, {}, true},
        {"2-D custom padding, groups 2", false, {1, 4, 5, 6}, {6, 2, 3, 2}, 2, {}, {}, "custom", {1, 0, 2, 1}, {}, true},
        {"2-D stride 2 and dilation 2, valid", false, {2, 3, 9, 8}, {2, 3, 2, 3}, 1, {2, 1}, {1, 2}, "valid"},
        {"2-D depthwise, stride 2, same", false, {1, 3, 7, 6}, {3, 1, 3, 3}, 3, {2, 2}, {}, "same", {}, {}, true},
        {"2-D one input channel to several (channel multiplier)", false, {1, 1, 6, 5}, {3, 1, 3, 3}, 1, {2, 2}, {}, "custom", {1, 1, 1, 1}},
        {"2-D depthwise with multiplier 2", false, {1, 2, 5, 5}, {4, 1, 2, 2}, 2},
        {"2-D one input channel to many", false, {1, 1, 7, 6}, {6, 1, 3, 3}, 1, {2, 2}, {}, "same", {}, {}, true},
        {"1-D depthwise, stride 3, dilation 2", false, {2, 2, 17}, {2, 1, 3}, 2, {3}, {2}, "custom", {2, 1}, {}, true},
        {"2-D depthwise, stride 2, even padding, odd width", false, {1, 2, 7, 9}, {2, 1, 3, 3}, 2, {2, 2}, {}, "custom", {2, 0, 2, 1}},
        {"1-D depthwise, stride 2, valid, dilation 3", false, {1, 3, 40}, {3, 1, 4}, 3, {2}, {3}, "valid", {}, {}, true},
        // Planes tall enough to be copied a strip of rows at a time, padding in the first and last.
        {"2-D depthwise in strips, stride 2, odd sizes", false, {1, 2, 123, 67}, {2, 1, 3, 3}, 2, {2, 2}, {}, "custom", {1, 2, 0, 1}, {}, true},
        {"2-D depthwise in strips with multiplier 2", false, {1, 2, 70, 64}, {4, 1, 3, 3}, 2, {}, {}, "same", {}, {}, true},
        {"2-D depthwise in strips, stride 3", false, {1, 2, 90, 50}, {2, 1, 3, 3}, 2, {3, 3}, {}, "custom", {1, 1, 2, 0}},
        // 200 × 150 positions times 2 · 9 column rows needs several column blocks.
        {"2-D over several column blocks", false, {1, 2, 202, 152}, {2, 2, 3, 3}, 1, {}, {}, "valid", {}, {}, true},
    };
    for (const auto& c : cases) check(h, c);
}

TEST(ConvolutionOps, ConvTransposeMatchesTheDefinition) {
    OpHarness h;
    const std::vector<Conv> cases = {
        {"1-D stride 2 with bias", true, {2, 3, 5}, {3, 2, 4}, 1, {2}, {}, "valid", {}, {}, true},
        {"1-D custom padding, dilation 2", true, {1, 2, 6}, {2, 3, 3}, 1, {3}, {2}, "custom", {2, 1}},
        {"1-D same", true, {1, 2, 5}, {2, 2, 4}, 1, {2}, {}, "same", {}, {}, true},
        {"1-D output_shape longer than the full output", true, {1, 1, 3}, {1, 1, 2}, 1, {2}, {}, "valid", {}, {1, 1, 8}},
        {"2-D groups 2 with output_shape", true, {1, 4, 3, 4}, {4, 1, 3, 3}, 2, {2, 2}, {}, "custom", {1, 1, 1, 1}, {1, 2, 6, 8}, true},
        {"2-D stride 3, valid", true, {2, 2, 3, 2}, {2, 3, 2, 2}, 1, {3, 3}},
        // 250 × 240 input positions times 2 · 9 column rows needs several column blocks.
        {"2-D stride 2 over several column blocks", true, {1, 2, 250, 240}, {2, 2, 3, 3}, 1, {2, 2}, {}, "custom", {1, 1, 2, 0}, {}, true},
    };
    for (const auto& c : cases) check(h, c);
}

TEST(ConvolutionOps, FaultsAreProgramErrors) {
    OpHarness h;
    const std::string w = "weight = tensor<fp32, [2, 2, 3]>([1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1])";
    struct Case {
        std::string parameters, body, fragment;
    } cases[] = {
        {"tensor<fp32, [1, 3, 8]> x", "tensor<fp32, [1, 2, 6]> y = conv(x = x, " + w + ");", "3 input channels per group, not 2"},
        {"tensor<fp32, [1, 3, 8]> x", "tensor<fp32, [1, 2, 6]> y = conv(x = x, " + w + ", groups = int32(2));",
         "do not divide into the groups"},
        {"tensor<fp32, [1, 2, 2]> x", "tensor<fp32, [1, 2, 1]> y = conv(x = x, " + w + ");", "kernel reaches beyond the padded input"},
        {"tensor<fp32, [1, 2, 8]> x", "tensor<fp32, [1, 2, 8]> y = conv(x = x, " + w + ", pad_type = string(\"full\"));", "pad_type"},
        {"tensor<fp32, [1, 2, 8]> x", "tensor<fp32, [1, 2, 8]> y = conv(x = x, " + w + ", pad_type = string(\"custom\"));",
         "custom needs pad"},
        {"tensor<fp32, [1, 2, 8]> x", "tensor<fp32, [1, 2, 6]> y = conv(x = x, " + w + ", strides = tensor<int32, [1]>([0]));",
         "strides must be positive"},
        // Beyond 32 bits, window arithmetic would overflow.
        {"tensor<fp32, [1, 2, 8]> x",
         "tensor<fp32, [1, 2, 6]> y = conv(x = x, " + w + ", dilations = tensor<int64, [1]>([4611686018427387904]));",
         "dilations must be positive"},
        {"tensor<fp32, [1, 2, 8]> x",
         "tensor<fp32, [1, 2, 6]> y = conv(x = x, " + w +
             ", pad_type = string(\"custom\"), pad = tensor<int64, [2]>([4611686018427387904, 0]));",
         "pad amounts must be between 0 and 2^30"},
        {"tensor<fp32, [1, 2, 8]> x", "tensor<fp32, [1, 2, 6]> y = conv(x = x, " + w + ", bias = tensor<fp32, [3]>([1, 2, 3]));",
         "bias must have shape [2]"},
        {"tensor<fp32, [2, 8]> x", "tensor<fp32, [1, 2, 6]> y = conv(x = x, " + w + ");", "x must be [batch, channels, width]"},
        {"tensor<fp32, [1, 2, 8]> x",
         "tensor<fp32, [1, 2, 6]> y = conv_transpose(x = x, " + w + ", pad_type = string(\"custom\"), pad = tensor<int32, [2]>([5, 5]));",
         "removes the whole output"},
    };
    for (const auto& c : cases) {
        const std::string text = h.error(c.parameters, c.body);
        EXPECT_NE(text.find(c.fragment), std::string::npos) << c.body << " gave: " << text;
    }
}
