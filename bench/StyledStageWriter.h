#pragma once

// The pieces the synthesis benchmarks' networks share: a text encoder, stacks of bidirectional
// LSTMs with the style appended, a harmonic source, and the decoder's style-conditioned pieces
// (adaptive instance norm, residual blocks with ×2 upsampling, dilated blocks of kernels 3, 7 and
// 11) up to its inverse transform.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "NetworkWriter.h"

namespace benchsupport {

// Stage programs writing into one floor.
class StageWriter : public NetworkWriter {
public:
    using NetworkWriter::NetworkWriter;

    Node slice2(const Node& x, int from, int to) {
        return op({x.shape[0], to - from},
                  "slice_by_index(x = " + x.name + ", begin = " + ints({0, from}) + ", end = " + ints({x.shape[0], to}) + ")");
    }

    Node cast(const std::string& name, const std::vector<int>& shape, const std::string& type = "fp32") {
        return op(shape, "cast(x = " + name + ", dtype = string(\"" + type + "\"))");
    }

    // Instance norm scaled and shifted by projections of the style.
    Node adain(const Node& x, const Node& style) {
        const int c = x.shape[1];
        const Node h = linear(style, 2 * c);
        const Node gamma = reshape(scalarAdd(slice2(h, 0, c), "1"), {1, c, 1}), beta = reshape(slice2(h, c, 2 * c), {1, c, 1});
        return binary("add", binary("mul", instanceNorm(x), gamma), beta);
    }

    // Each step repeated: [1, C, L] to [1, C, 2L].
    Node upsample2(const Node& x) {
        const int c = x.shape[1], l = x.shape[2];
        const Node tiled = op({1, c, l, 2}, "tile(x = " + reshape(x, {1, c, l, 1}).name + ", reps = " + ints({1, 1, 1, 2}) + ")");
        return reshape(tiled, {1, c, 2 * l});
    }

    Node styledBlock(const Node& x, int out, const Node& style, bool upsample) {
        Node h = unary("relu", adain(x, style));
        if (upsample) h = upsample2(h);
        h = conv(h, out, {3}, {1}, 1, false);
        h = conv(unary("relu", adain(h, style)), out, {3}, {1}, 1, false);
        Node shortcut = upsample ? upsample2(x) : x;
        if (x.shape[1] != out) shortcut = conv(shortcut, out, {1}, {1}, 0, false);
        return binary("add", h, shortcut);
    }

    // Three dilated convolutions of one kernel, each followed by a plain one, on residual paths.
    Node dilatedBlock(Node x, int kernel, const Node& style) {
        const int c = x.shape[1];
        for (int dilation : {1, 3, 5}) {
            Node h = conv(unary("relu", adain(x, style)), c, {kernel}, {1}, dilation * (kernel - 1) / 2, false, dilation);
            h = conv(unary("relu", adain(h, style)), c, {kernel}, {1}, (kernel - 1) / 2, false);
            x = binary("add", x, h);
        }
        return x;
    }

    Node averagedBlocks(const Node& x, const Node& style) {
        const Node sum = binary("add", binary("add", dilatedBlock(x, 3, style), dilatedBlock(x, 7, style)), dilatedBlock(x, 11, style));
        return op(sum.shape, "mul(x = " + sum.name + ", y = fp32(0x1.555556p-2))");
    }

    // The text encoder: an embedding of 512 for the int32 ids [1, tokens], three 512-channel
    // convolutions of kernel 5 and a bidirectional LSTM; [tokens, 1, 512].
    Node encodeText(const std::string& ids, int tokens, int vocabulary) {
        Node t = transpose(
            op({1, tokens, 512}, "gather(x = " + weight({vocabulary, 512}, 0.1f) + ", indices = " + ids + ", axis = int32(0))"), {0, 2, 1});
        for (int i = 0; i < 3; ++i) t = conv(t, 512, {5}, {1}, 2, true);
        return bidirectional(transpose(t, {2, 0, 1}));
    }

    // Three bidirectional LSTMs over [steps, 1, 512], the style [1, 1, S] appended to each input
    // step and to the result: [steps, 1, 512 + S].
    Node styledRecurrentStack(Node x, const Node& style) {
        const int steps = x.shape[0], width = style.shape[2];
        const Node styleSteps = op({steps, 1, width}, "tile(x = " + style.name + ", reps = " + ints({steps, 1, 1}) + ")");
        const auto withStyle = [&](const Node& y) {
            return op({steps, 1, 512 + width}, "concat(values = (" + y.name + ", " + styleSteps.name + "), axis = int32(2))");
        };
        for (int layer = 0; layer < 3; ++layer) x = bidirectional(withStyle(x));
        return withStyle(x);
    }

    // A curve [1, 2T] (F0 or N) from the per-frame features [1, C, T]: a bidirectional LSTM, then
    // three style-conditioned residual blocks (512, then 256 with ×2 upsampling) and a projection.
    // `shared` is the LSTM's output [1, 512, T], made once for both curves.
    Node prosodyFeatures(const Node& features) { return transpose(bidirectional(transpose(features, {2, 0, 1})), {1, 2, 0}); }
    Node predictCurve(const Node& shared, const Node& style) {
        Node x = styledBlock(shared, 512, style, false);
        x = styledBlock(x, 256, style, true);
        x = styledBlock(x, 256, style, false);
        return reshape(conv(x, 1, {1}, {1}, 0, false), {1, 2 * shared.shape[2]});
    }

    // Nine harmonics of the curve [1, points] (held for `samplesPerPoint` samples each) as sines
    // at 24 kHz, mixed into one source [1, 1, points · samplesPerPoint].
    Node harmonicSource(const Node& curve, int samplesPerPoint) {
        const int points = curve.shape[1], samples = points * samplesPerPoint;
        const Node f0 = reshape(op({1, points, samplesPerPoint},
                                   "tile(x = " + reshape(curve, {1, points, 1}).name + ", reps = " + ints({1, 1, samplesPerPoint}) + ")"),
                                {1, 1, samples});
        std::vector<float> harmonics(9), ramp(static_cast<std::size_t>(samples));
        for (int k = 0; k < 9; ++k) harmonics[static_cast<std::size_t>(k)] = static_cast<float>(k + 1);
        for (int i = 0; i < samples; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<float>(2 * M_PI * i / 24000.0);
        const Node scaled = binary("mul", f0, {constant({1, 9, 1}, harmonics), {1, 9, 1}});
        const Node sines = unary("sin", binary("mul", scaled, {constant({1, 1, samples}, ramp), {1, 1, samples}}));
        return reshape(unary("tanh", linear(transpose(sines, {0, 2, 1}), 1)), {1, 1, samples});
    }

    // The decoder's front on the aligned text features [1, 512, T] and the F0 and N curves
    // [1, 2T]: residual blocks of 1,024 channels fed the inputs again, the last to 512 channels
    // with ×2 upsampling; [1, 512, 2T].
    Node decode(const Node& asr, const Node& f0Curve, const Node& nCurve, const Node& style) {
        const int frames = asr.shape[2];
        const Node f0 = conv(reshape(f0Curve, {1, 1, 2 * frames}), 1, {3}, {2}, 1, false);
        const Node n = conv(reshape(nCurve, {1, 1, 2 * frames}), 1, {3}, {2}, 1, false);
        const auto withInputs = [&](const Node& x) {
            return op({1, x.shape[1] + 514, frames},
                      "concat(values = (" + x.name + ", " + asr.name + ", " + f0.name + ", " + n.name + "), axis = int32(1))");
        };
        Node x = styledBlock(op({1, 514, frames}, "concat(values = (" + asr.name + ", " + f0.name + ", " + n.name + "), axis = int32(1))"),
                             1024, style, false);
        for (int i = 0; i < 3; ++i) x = styledBlock(withInputs(x), 1024, style, false);
        return styledBlock(x, 512, style, true);
    }

    // The harmonic source's 20-point analysis with hop 5 [1, 22, L] (L = samples / 5), and from it
    // the decoder's two side inputs: 256 channels at L / 6 and 128 channels at L, each through a
    // dilated block.
    std::pair<Node, Node> sourceBranches(const Node& source, const Node& style) {
        const Node analysis = conv(source, 22, {20}, {5}, 8, false);
        return {dilatedBlock(conv(analysis, 256, {12}, {6}, 3, false), 7, style),
                dilatedBlock(conv(analysis, 128, {1}, {1}, 0, false), 11, style)};
    }

    // The decoder's upsampling: a transposed convolution (kernel, stride, pad) to 256 channels
    // plus the first side input, then ×6 to 128 channels plus the second, each followed by the
    // averaged blocks; the 22 channels of magnitudes and phases [1, 22, L].
    Node upsample(const Node& x, int kernel, int stride, int pad, const Node& source0, const Node& source1, const Node& style) {
        Node y = averagedBlocks(binary("add", convTranspose(unary("relu", x), 256, kernel, stride, pad), source0), style);
        y = averagedBlocks(binary("add", convTranspose(unary("relu", y), 128, 12, 6, 3), source1), style);
        return conv(unary("relu", y), 22, {7}, {1}, 3, false);
    }

    // Magnitudes and phases [1, 22, L] through the inverse 20-point transform with hop 5:
    // `name` [1, 5L].
    Node inverseTransform(const Node& x, const std::string& name) {
        const int frames = x.shape[2], samples = 5 * frames;
        const Node magnitude =
            unary("exp", op({1, 11, frames}, "clip(x = " + channels(x, 0, 11).name + ", alpha = fp32(-10), beta = fp32(10))"));
        const Node phase = unary("sin", channels(x, 11, 22));
        const Node re = binary("mul", magnitude, unary("cos", phase)), im = binary("mul", magnitude, unary("sin", phase));
        const Node spectrum = op({1, 22, frames}, "concat(values = (" + re.name + ", " + im.name + "), axis = int32(1))");
        const Node wave = convTranspose(spectrum, 1, 20, 5, 0);
        const Node cut = op({1, 1, samples}, "slice_by_index(x = " + wave.name + ", begin = " + ints({0, 0, 8}) +
                                                 ", end = " + ints({1, 1, samples + 8}) + ")");
        return reshape(cut, {1, samples}, name);
    }

    // A bidirectional 2×256 LSTM over [steps, 1, inputs] from zero states.
    Node bidirectional(const Node& x) {
        if (zeros_.empty()) zeros_ = constant({1, 1, 512}, std::vector<float>(512, 0.0f));
        return lstm(x, 256, true, zeros_, zeros_).y;
    }

private:
    std::string zeros_;
};

}  // namespace benchsupport
