#include "korvane/tts/magpie/localtransformer/MagpieLocalSampler.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/dsp/VectorMath.h"
#include "platform/sys/Error.h"

namespace korvane {

namespace {

std::uint32_t secureSeed() {
    std::uint32_t seed = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&seed);
    std::size_t filled = 0;
    while (filled < sizeof seed) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof seed - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw platform::SystemError::fromErrno(errno, "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
    return seed;
}

// Keeps exactly topK logits: those above the topK-th largest, and of those equal to it the
// first ones in index order.
void keepTopK(std::vector<float>& logits, std::size_t topK) {
    std::vector<float> heap(logits.begin(), logits.begin() + static_cast<std::ptrdiff_t>(topK));
    std::make_heap(heap.begin(), heap.end(), std::greater<>());
    for (std::size_t i = topK; i < logits.size(); ++i) {
        if (logits[i] > heap.front()) {
            std::pop_heap(heap.begin(), heap.end(), std::greater<>());
            heap.back() = logits[i];
            std::push_heap(heap.begin(), heap.end(), std::greater<>());
        }
    }
    const float threshold = heap.front();
    const auto above = static_cast<std::size_t>(std::count_if(logits.begin(), logits.end(), [&](float v) { return v > threshold; }));
    std::size_t ties = topK > above ? topK - above : 0;
    for (float& v : logits) {
        if (v > threshold) continue;
        if (v == threshold && ties > 0) {
            --ties;
            continue;
        }
        v = -std::numeric_limits<float>::infinity();
    }
}

}  // namespace

MagpieSamplerRng::MagpieSamplerRng(std::optional<std::uint64_t> seed)
    : mt(seed ? static_cast<std::uint32_t>(*seed & 0xFFFFFFFFu) : secureSeed()) {}

std::int64_t MagpieSamplerRng::numpyChoice(std::span<const float> probs) {
    return korvane::numpyChoice<float>(probs, mt);
}

MagpieLocalSampler::MagpieLocalSampler(MagpieLocalTransformer localTransformer, std::vector<std::vector<float>> audioEmbeddings)
    : lt_(std::move(localTransformer)), audioEmbeddings_(std::move(audioEmbeddings)) {
    const auto& w = lt_.weights();
    const auto rowValues = static_cast<std::size_t>(w.numCodesPerCodebook) * static_cast<std::size_t>(w.dModel);
    if (audioEmbeddings_.size() != static_cast<std::size_t>(w.numCodebooks) || w.numCodebooks > w.maxPositions ||
        w.numCodesPerCodebook < 1 ||
        std::any_of(audioEmbeddings_.begin(), audioEmbeddings_.end(), [&](const auto& table) { return table.size() != rowValues; })) {
        throw std::invalid_argument("audio embeddings do not match the local transformer's " + std::to_string(w.numCodebooks) +
                                    " codebooks");
    }
}

std::int32_t MagpieLocalSampler::sampleTopK(std::vector<float> logits, int topK, float temperature, MagpieSamplerRng& rng) {
    // The caller's first largest logit, for when there is nothing to draw from.
    const auto fallback = static_cast<std::int32_t>(std::max_element(logits.begin(), logits.end()) - logits.begin());
    if (topK >= 1 && static_cast<std::size_t>(topK) < logits.size()) keepTopK(logits, static_cast<std::size_t>(topK));
    const float t = temperature <= 1e-8f ? 1e-8f : temperature;
    for (float& v : logits) v /= t;
    float m = 0.0f;
    if (!logits.empty()) {
        m = logits[0];
        for (float v : logits) m = std::max(m, v);
    }
    for (float& v : logits) v -= m;
    platform::dsp::math::exp(logits.data(), logits.data(), logits.size());
    float s = 0.0f;
    for (const float v : logits) s += v;
    if (s > 0.0f && std::isfinite(s)) {
        for (float& v : logits) v /= s;
        return static_cast<std::int32_t>(rng.numpyChoice(logits));
    }
    return fallback;  // 0 for no logits
}

std::vector<std::int32_t> MagpieLocalSampler::sample(std::span<const float> decoderHidden,
                                                     std::optional<std::span<const float>> uncondDecoderHidden, bool forbidEos,
                                                     const MagpieSynthesisOptions& options, MagpieSamplerRng& rng) const {
    const auto& w = lt_.weights();
    const auto d = static_cast<std::size_t>(w.localDim);
    const auto width = static_cast<std::size_t>(w.dModel);
    const bool guided = uncondDecoderHidden.has_value() && options.cfgScale != 1.0f;
    std::vector<float> seq = lt_.projectInput(decoderHidden);
    std::vector<float> useq;
    if (uncondDecoderHidden) useq = lt_.projectInput(*uncondDecoderHidden);

    std::vector<std::int32_t> forbidden;
    if (forbidEos) forbidden.push_back(MagpieConstants::audioEosId);
    forbidden.insert(forbidden.end(), MagpieConstants::forbiddenAudioIds.begin(), MagpieConstants::forbiddenAudioIds.end());

    std::vector<std::int32_t> tokens;
    for (std::size_t c = 0; c < static_cast<std::size_t>(w.numCodebooks); ++c) {
        const auto hidden = lt_.forward(seq, c + 1);
        std::vector<float> logits = lt_.codebookLogits(std::span(hidden).subspan(c * d, d), c);
        if (guided) {
            const auto uhidden = lt_.forward(useq, c + 1);
            const auto ulogits = lt_.codebookLogits(std::span(uhidden).subspan(c * d, d), c);
            for (std::size_t k = 0; k < logits.size(); ++k)
                logits[k] = options.cfgScale * logits[k] + (1.0f - options.cfgScale) * ulogits[k];
        }
        for (const std::int32_t id : forbidden) {
            if (id >= 0 && static_cast<std::size_t>(id) < logits.size())
                logits[static_cast<std::size_t>(id)] = -std::numeric_limits<float>::infinity();
        }
        const std::int32_t token = sampleTopK(std::move(logits), options.topK, options.temperature, rng);
        tokens.push_back(token);
        // The chosen token's embedding extends both sequences, also after the last codebook.
        const auto e = lt_.projectInput(std::span(audioEmbeddings_[c]).subspan(static_cast<std::size_t>(token) * width, width));
        seq.insert(seq.end(), e.begin(), e.end());
        if (guided) useq.insert(useq.end(), e.begin(), e.end());
    }
    return tokens;
}

}  // namespace korvane
