#include "korvane/diarizer/clustering/Speaker.h"

#include <algorithm>
#include <limits>

#include "korvane/diarizer/clustering/EmbeddingMath.h"
#include "korvane/diarizer/offline/utils/VDSPOperations.h"
#include "platform/dsp/Reduction.h"
#include "platform/text/NumberParsing.h"

namespace korvane {

namespace {

// Counts past the largest value stay there rather than wrap.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

std::optional<std::int64_t> speakerNumber(std::string_view id) {
    return platform::text::parseInteger<std::int64_t>(id);
}

RawEmbedding::RawEmbedding(platform::sys::Uuid segmentId, std::span<const float> embedding, SpeakerDate timestamp)
    : segmentId_(segmentId), embedding_(VDSPOperations::l2Normalize(embedding)), timestamp_(timestamp) {}

Speaker::Speaker(Parameters parameters)
    : currentEmbedding(VDSPOperations::l2Normalize(parameters.currentEmbedding)),
      duration(parameters.duration),
      isPermanent(parameters.isPermanent) {
    id_ = parameters.id ? std::move(*parameters.id) : platform::sys::Uuid::random().string();
    name = parameters.name ? std::move(*parameters.name) : id_;
    const SpeakerDate now = parameters.createdAt && parameters.updatedAt ? SpeakerDate{} : std::chrono::system_clock::now();
    createdAt = parameters.createdAt.value_or(now);
    updatedAt = parameters.updatedAt.value_or(now);
}

void Speaker::recalculateMainEmbedding(SpeakerDate now) {
    auto mean = normalisedMean(rawEmbeddings, [](const RawEmbedding& e) -> const std::vector<float>& { return e.embedding(); });
    if (!mean) return;
    currentEmbedding = std::move(*mean);
    updatedAt = now;
}

void Speaker::addRawEmbedding(const RawEmbedding& entry, SpeakerDate now) {
    if (!hasEnergy(entry.embedding())) return;
    if (rawEmbeddings.size() >= historyLimit) rawEmbeddings.erase(rawEmbeddings.begin());
    rawEmbeddings.push_back(entry);
    recalculateMainEmbedding(now);
}

std::optional<RawEmbedding> Speaker::removeRawEmbedding(const platform::sys::Uuid& segmentId, SpeakerDate now) {
    auto found =
        std::find_if(rawEmbeddings.begin(), rawEmbeddings.end(), [&](const RawEmbedding& e) { return e.segmentId() == segmentId; });
    if (found == rawEmbeddings.end()) return std::nullopt;
    RawEmbedding removed = std::move(*found);
    rawEmbeddings.erase(found);
    recalculateMainEmbedding(now);
    return removed;
}

void Speaker::updateMainEmbedding(float duration, std::span<const float> embedding, const platform::sys::Uuid& segmentId, float alpha,
                                  SpeakerDate now) {
    if (!hasEnergy(embedding)) return;
    RawEmbedding entry(segmentId, embedding, now);
    const std::size_t length = entry.embedding().size();
    addRawEmbedding(entry, now);
    if (!currentEmbedding.empty() && currentEmbedding.size() == length) {
        std::vector<float> blended(length);
        for (std::size_t i = 0; i < length; ++i) blended[i] = alpha * currentEmbedding[i] + (1 - alpha) * entry.embedding()[i];
        currentEmbedding = VDSPOperations::l2Normalize(blended);
    }
    this->duration += duration;
    updatedAt = now;
    updateCount = saturatingAdd(updateCount, 1);
}

void Speaker::mergeWith(const Speaker& other, const std::optional<std::string>& keepName, SpeakerDate now) {
    std::vector<RawEmbedding> merged = rawEmbeddings;
    merged.insert(merged.end(), other.rawEmbeddings.begin(), other.rawEmbeddings.end());
    if (merged.size() > historyLimit) {
        std::stable_sort(merged.begin(), merged.end(),
                         [](const RawEmbedding& a, const RawEmbedding& b) { return a.timestamp() > b.timestamp(); });
        merged.erase(merged.begin() + historyLimit, merged.end());
    }
    rawEmbeddings = std::move(merged);
    duration += other.duration;
    if (keepName) name = *keepName;
    recalculateMainEmbedding(now);
    updatedAt = now;
    updateCount = saturatingAdd(updateCount, other.updateCount);
}

SendableSpeaker Speaker::toSendable() const {
    return SendableSpeaker(*this);
}

SendableSpeaker::SendableSpeaker(std::int64_t id, std::string name, float duration, std::vector<float> mainEmbedding, SpeakerDate createdAt,
                                 SpeakerDate updatedAt)
    : id_(id),
      name_(std::move(name)),
      duration_(duration),
      mainEmbedding_(std::move(mainEmbedding)),
      createdAt_(createdAt),
      updatedAt_(updatedAt) {}

SendableSpeaker::SendableSpeaker(const Speaker& speaker)
    : SendableSpeaker(0, speaker.name, speaker.duration, speaker.currentEmbedding, speaker.createdAt, speaker.updatedAt) {
    // Clearing the sign bit keeps a hashed id non-negative without the overflow of abs(INT64_MIN).
    id_ = speakerNumber(speaker.id())
              .value_or(static_cast<std::int64_t>(std::hash<std::string>{}(speaker.id()) & static_cast<std::size_t>(INT64_MAX)));
}

std::string SendableSpeaker::label() const {
    return name_.empty() ? "Speaker #" + std::to_string(id_) : name_;
}

}  // namespace korvane
