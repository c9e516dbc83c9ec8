#include "korvane/tts/magpie/localtransformer/MagpieLocalTransformer.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/dsp/Gemm.h"
#include "platform/dsp/Reduction.h"
#include "platform/dsp/VectorMath.h"

namespace korvane {

namespace dsp = platform::dsp;

// The weights with every matrix rearranged once for the products.
struct MagpieLocalTransformer::Packed {
    MagpieLocalTransformerWeights w;
    std::size_t d = 0;
    std::size_t ffn = 0;
    dsp::PackedMatrix inProj, qkv, o, ffn1, ffn2;
    std::vector<dsp::PackedMatrix> outProj;
};

namespace {

// Weights of the wrong size are a caller's fault (the loader checks every shape).
void requireSize(const std::vector<float>& values, std::size_t size, const char* name) {
    if (values.size() != size) {
        throw std::invalid_argument(std::string("local transformer weight ") + name + " has " + std::to_string(values.size()) +
                                    " values, not " + std::to_string(size));
    }
}

dsp::PackedMatrix packed(const std::vector<float>& rows, std::size_t outputs, std::size_t inputs, const char* name) {
    requireSize(rows, outputs * inputs, name);
    return dsp::PackedMatrix(rows.data(), inputs, outputs, inputs, true);
}

// y = x · Wᵀ (+ bias) for `m` rows of x.
void linear(const float* x, std::size_t m, const dsp::PackedMatrix& w, float* y, const float* bias = nullptr) {
    dsp::GemmEpilogue epilogue;
    epilogue.columnBias = bias;
    dsp::gemm(false, m, x, w.rows(), w, y, w.columns(), epilogue);
}

void layerNorm(const float* x, std::size_t length, const std::vector<float>& weight, float* y) {
    const std::size_t d = weight.size();
    for (std::size_t r = 0; r < length; ++r) {
        const float* v = x + r * d;
        float* out = y + r * d;
        const float mean = dsp::sum(v, d) / static_cast<float>(d);
        for (std::size_t i = 0; i < d; ++i) out[i] = v[i] - mean;
        const float variance = dsp::sumOfSquares(out, d) / static_cast<float>(d);
        const float scale = 1.0f / std::sqrt(variance + 1e-5f);
        for (std::size_t i = 0; i < d; ++i) out[i] = out[i] * scale * weight[i];
    }
}

// 0.5 · v · (1 + tanh(0.7978846 · (v + 0.044715 · v³))), with these constants as floats.
void applyGeluTanh(std::vector<float>& values) {
    std::vector<float> inner(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float v = values[i];
        inner[i] = 0.7978846f * (v + 0.044715f * v * v * v);
    }
    dsp::math::tanh(inner.data(), inner.data(), inner.size());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.5f * values[i] * (1.0f + inner[i]);
}

}  // namespace

MagpieLocalTransformer::MagpieLocalTransformer(MagpieLocalTransformerWeights weights) {
    auto p = std::make_shared<Packed>();
    const auto d = static_cast<std::size_t>(weights.localDim);
    const auto ffn = static_cast<std::size_t>(weights.ffnDim);
    const auto codes = static_cast<std::size_t>(weights.numCodesPerCodebook);
    p->d = d;
    p->ffn = ffn;
    p->inProj = packed(weights.inProjWeight, d, static_cast<std::size_t>(weights.dModel), "in_proj");
    p->qkv = packed(weights.saQkvWeight, 3 * d, d, "sa_qkv");
    p->o = packed(weights.saOWeight, d, d, "sa_o");
    p->ffn1 = packed(weights.ffnConv1Weight, ffn, d, "ffn_conv1");
    p->ffn2 = packed(weights.ffnConv2Weight, d, ffn, "ffn_conv2");
    for (const auto& head : weights.outProjWeights) p->outProj.push_back(packed(head, codes, d, "out_proj"));
    requireSize(weights.inProjBias, d, "in_proj_bias");
    requireSize(weights.posEmbedding, static_cast<std::size_t>(weights.maxPositions) * d, "pos_emb");
    requireSize(weights.norm1Weight, d, "norm1");
    requireSize(weights.norm2Weight, d, "norm2");
    if (weights.outProjBiases.size() != weights.outProjWeights.size()) throw std::invalid_argument("out_proj heads without biases");
    for (const auto& bias : weights.outProjBiases) requireSize(bias, codes, "out_proj_bias");
    p->w = std::move(weights);
    packed_ = std::move(p);
}

const MagpieLocalTransformerWeights& MagpieLocalTransformer::weights() const {
    return packed_->w;
}

std::vector<float> MagpieLocalTransformer::projectInput(std::span<const float> hidden) const {
    std::vector<float> projected(packed_->d);
    linear(hidden.data(), 1, packed_->inProj, projected.data(), packed_->w.inProjBias.data());
    return projected;
}

std::vector<float> MagpieLocalTransformer::forward(std::span<const float> sequence, std::size_t length) const {
    const Packed& p = *packed_;
    const std::size_t d = p.d;
    if (length > static_cast<std::size_t>(p.w.maxPositions) || sequence.size() < length * d) {
        throw std::invalid_argument("local transformer input of " + std::to_string(length) + " rows is out of range");
    }
    std::vector<float> x(sequence.begin(), sequence.begin() + static_cast<std::ptrdiff_t>(length * d));
    for (std::size_t i = 0; i < length * d; ++i) x[i] += p.w.posEmbedding[i];

    std::vector<float> h(length * d);
    layerNorm(x.data(), length, p.w.norm1Weight, h.data());
    std::vector<float> qkv(length * 3 * d);
    linear(h.data(), length, p.qkv, qkv.data());

    // Scores of query i against keys 0...i; later keys are masked out.
    const auto scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(d)));
    std::vector<float> scores(length * length, 0.0f);
    dsp::gemm(false, true, length, length, d, qkv.data(), 3 * d, qkv.data() + d, 3 * d, 0.0f, scores.data(), length);
    for (std::size_t i = 0; i < length; ++i) {
        float* row = scores.data() + i * length;
        float m = -INFINITY;
        for (std::size_t j = 0; j <= i; ++j) {
            row[j] *= scale;
            m = std::max(m, row[j]);
        }
        float sum = 0.0f;
        for (std::size_t j = 0; j < length; ++j) {
            row[j] = j <= i ? std::exp(row[j] - m) : 0.0f;
            sum += row[j];
        }
        if (sum > 0.0f) {
            const float inverse = 1.0f / sum;
            for (std::size_t j = 0; j <= i; ++j) row[j] *= inverse;
        }
    }
    std::vector<float> attended(length * d);
    dsp::gemm(false, false, length, d, length, scores.data(), length, qkv.data() + 2 * d, 3 * d, 0.0f, attended.data(), d);
    std::vector<float> out(length * d);
    linear(attended.data(), length, p.o, out.data());
    for (std::size_t i = 0; i < length * d; ++i) x[i] += out[i];

    layerNorm(x.data(), length, p.w.norm2Weight, h.data());
    std::vector<float> inner(length * p.ffn);
    linear(h.data(), length, p.ffn1, inner.data());
    applyGeluTanh(inner);
    linear(inner.data(), length, p.ffn2, out.data());
    for (std::size_t i = 0; i < length * d; ++i) x[i] += out[i];
    return x;
}

std::vector<float> MagpieLocalTransformer::codebookLogits(std::span<const float> lastHidden, std::size_t codebook) const {
    const Packed& p = *packed_;
    std::vector<float> logits(static_cast<std::size_t>(p.w.numCodesPerCodebook));
    linear(lastHidden.data(), 1, p.outProj.at(codebook), logits.data(), p.w.outProjBiases.at(codebook).data());
    return logits;
}

}  // namespace korvane
