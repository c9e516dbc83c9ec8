#include "korvane/tts/styletts2/pipeline/StyleTTS2GlueOps.h"

#include <cblas.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "korvane/tts/styletts2/StyleTTS2Constants.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "platform/dsp/Transpose.h"
#include "platform/ml/MultiArray.h"

namespace korvane::StyleTTS2GlueOps {

namespace {

constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

std::string text(std::int64_t value) {
    return std::to_string(value);
}

[[noreturn]] void refuse(const std::string& operation, const std::string& problem) {
    throw std::invalid_argument(operation + ": " + problem);
}

void requireDimension(const char* operation, const char* name, std::int64_t value) {
    if (value < 0 || value > int32Max) refuse(operation, std::string(name) + " " + text(value) + " is outside 0...2^31 - 1");
}

// rows · cols as an element count, refused when the product leaves memory sizes.
std::size_t elements(const char* operation, std::int64_t rows, std::int64_t cols) {
    const auto r = static_cast<std::size_t>(rows);
    const auto c = static_cast<std::size_t>(cols);
    if (c != 0 && r > std::numeric_limits<std::size_t>::max() / sizeof(float) / c)
        refuse(operation, text(rows) + " × " + text(cols) + " elements do not fit in memory");
    return r * c;
}

void requireCount(const char* operation, const char* name, std::size_t have, std::int64_t rows, std::int64_t cols) {
    if (have != elements(operation, rows, cols))
        refuse(operation, std::string(name) + " holds " + std::to_string(have) + " values, not " + text(rows) + " × " + text(cols));
}

std::string shapeText(const platform::ml::MultiArray::Shape& shape) {
    std::string out = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) out += (i ? ", " : "") + std::to_string(shape[i]);
    return out + "]";
}

}  // namespace

std::vector<std::int64_t> roundDurations(const platform::ml::MultiArray& logits) {
    const auto& shape = logits.shape();
    if (shape.size() != 3) throw StyleTTS2Error::invalidTensorShape("duration_logits", "[1, T, C]", shapeText(shape));
    const std::size_t tokens = shape[1];
    const std::size_t classes = shape[2];
    std::vector<std::int64_t> durations(tokens);
    for (std::size_t i = 0; i < tokens; ++i) {
        float sum = 0.0f;
        for (std::size_t j = 0; j < classes; ++j) {
            const auto x = static_cast<float>(logits.value(i * classes + j));
            sum += 1.0f / (std::exp(-x) + 1.0f);
        }
        // A sum never exceeds the class count, so the rounded value fits; NaN gets the minimum.
        const float rounded = std::round(sum);
        durations[i] = std::isnan(rounded) || rounded < 1.0f ? 1 : static_cast<std::int64_t>(rounded);
    }
    return durations;
}

Alignment buildAlignmentMatrix(std::span<const std::int64_t> durations) {
    constexpr const char* operation = "buildAlignmentMatrix";
    std::int64_t total = 0;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        if (durations[i] < 0) refuse(operation, "duration " + text(durations[i]) + " of token " + std::to_string(i) + " is negative");
        if (durations[i] > int32Max - total) refuse(operation, "the durations sum past 2^31 - 1 frames");
        total += durations[i];
    }
    const auto tokens = static_cast<std::int64_t>(durations.size());
    Alignment alignment;
    alignment.totalFrames = total;
    alignment.matrix.assign(elements(operation, tokens, total), 0.0f);
    std::size_t start = 0;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        float* row = alignment.matrix.data() + i * static_cast<std::size_t>(total);
        for (std::int64_t d = 0; d < durations[i]; ++d) row[start + static_cast<std::size_t>(d)] = 1.0f;
        start += static_cast<std::size_t>(durations[i]);
    }
    return alignment;
}

std::vector<float> matmulAligned(std::span<const float> features, std::int64_t channels, std::int64_t realN,
                                 std::span<const float> alignment, std::int64_t totalFrames) {
    constexpr const char* operation = "matmulAligned";
    requireDimension(operation, "channels", channels);
    requireDimension(operation, "realN", realN);
    requireDimension(operation, "totalFrames", totalFrames);
    requireCount(operation, "features", features.size(), channels, realN);
    requireCount(operation, "alignment", alignment.size(), realN, totalFrames);
    std::vector<float> out(elements(operation, channels, totalFrames), 0.0f);
    if (out.empty() || realN == 0) return out;
    const auto m = static_cast<blasint>(channels);
    const auto n = static_cast<blasint>(totalFrames);
    const auto k = static_cast<blasint>(realN);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, m, n, k, 1.0f, features.data(), k, alignment.data(), n, 0.0f, out.data(), n);
    return out;
}

std::vector<float> transposeLast2D(std::span<const float> x, std::int64_t rows, std::int64_t cols) {
    constexpr const char* operation = "transposeLast2D";
    if (rows < 0 || cols < 0) refuse(operation, "negative size " + text(rows) + " × " + text(cols));
    requireCount(operation, "x", x.size(), rows, cols);
    std::vector<float> out(x.size());
    if (!out.empty()) {
        const auto r = static_cast<std::size_t>(rows);
        const auto c = static_cast<std::size_t>(cols);
        platform::dsp::transpose(x.data(), r, c, c, out.data(), r);
    }
    return out;
}

std::vector<float> hifiganShift(std::span<const float> x, std::int64_t channels, std::int64_t frames) {
    constexpr const char* operation = "hifiganShift";
    if (channels < 0 || frames < 0) refuse(operation, "negative size " + text(channels) + " × " + text(frames));
    requireCount(operation, "x", x.size(), channels, frames);
    if (channels > 0 && frames < 1) refuse(operation, text(channels) + " channels of no frames");
    std::vector<float> out(x.size());
    const auto f = static_cast<std::size_t>(frames);
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c) {
        const float* in = x.data() + c * f;
        float* row = out.data() + c * f;
        row[0] = in[0];
        for (std::size_t t = 1; t < f; ++t) row[t] = in[t - 1];
    }
    return out;
}

StyleBlend blendStyle(std::span<const float> sPred256, std::span<const float> refS256, float alpha, float beta) {
    constexpr auto full = static_cast<std::size_t>(StyleTTS2Constants::styleDim);
    constexpr auto half = static_cast<std::size_t>(StyleTTS2Constants::refSplit);
    if (sPred256.size() != full || refS256.size() != full)
        refuse("blendStyle",
               "styles hold " + std::to_string(sPred256.size()) + " and " + std::to_string(refS256.size()) + " values, not 256");
    StyleBlend blend{std::vector<float>(half), std::vector<float>(half)};
    const float keepAlpha = 1.0f - alpha;
    const float keepBeta = 1.0f - beta;
    for (std::size_t i = 0; i < half; ++i) {
        const float predicted = alpha * sPred256[i];
        const float reference = keepAlpha * refS256[i];
        blend.ref128[i] = predicted + reference;
        const float predictedProsody = beta * sPred256[half + i];
        const float referenceProsody = keepBeta * refS256[half + i];
        blend.s128[i] = predictedProsody + referenceProsody;
    }
    return blend;
}

}  // namespace korvane::StyleTTS2GlueOps
