#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Uuid.h"

namespace korvane {

using SpeakerDate = std::chrono::system_clock::time_point;

// One segment's embedding in a speaker's history, stored at unit length.
class RawEmbedding {
public:
    RawEmbedding(platform::sys::Uuid segmentId, std::span<const float> embedding, SpeakerDate timestamp);

    const platform::sys::Uuid& segmentId() const { return segmentId_; }
    const std::vector<float>& embedding() const { return embedding_; }
    SpeakerDate timestamp() const { return timestamp_; }

    // Keys "segmentId", "embedding", "timestamp"; decoding keeps the embedding as written and
    // throws DecodingError.
    std::string toJSON() const;
    static RawEmbedding fromJSON(std::string_view json);

private:
    friend struct SpeakerCoding;
    RawEmbedding() = default;
    platform::sys::Uuid segmentId_;
    std::vector<float> embedding_;
    SpeakerDate timestamp_;
};

class SendableSpeaker;

// What a speaker record is built from; absent fields take the defaults the record documents.
struct SpeakerParameters {
    std::optional<std::string> id{};
    std::optional<std::string> name{};
    std::span<const float> currentEmbedding{};
    float duration = 0;
    std::optional<SpeakerDate> createdAt{};
    std::optional<SpeakerDate> updatedAt{};
    bool isPermanent = false;
};

// A voice the speaker database knows: its main embedding (the normalised mean of at most 50
// history entries, or what a caller set) and how much speech it has been given. Equal and hashed
// by id alone. Operations that change the record take the time to stamp it with.
class Speaker {
public:
    static constexpr std::size_t historyLimit = 50;

    // Without an id, a random UUID's text; without a name, the id; without dates, now for both.
    // The embedding is stored normalised.
    using Parameters = SpeakerParameters;
    explicit Speaker(Parameters parameters = {});

    const std::string& id() const { return id_; }

    std::string name;
    std::vector<float> currentEmbedding;
    float duration = 0;
    SpeakerDate createdAt;
    SpeakerDate updatedAt;
    std::int64_t updateCount = 1;
    std::vector<RawEmbedding> rawEmbeddings;
    bool isPermanent = false;

    // Adds the segment to the history, then blends the recalculated main embedding with it
    // (alpha weighs the old). An embedding without energy changes nothing.
    void updateMainEmbedding(float duration, std::span<const float> embedding, const platform::sys::Uuid& segmentId, float alpha,
                             SpeakerDate now = std::chrono::system_clock::now());
    void addRawEmbedding(const RawEmbedding& entry, SpeakerDate now = std::chrono::system_clock::now());
    std::optional<RawEmbedding> removeRawEmbedding(const platform::sys::Uuid& segmentId,
                                                   SpeakerDate now = std::chrono::system_clock::now());
    void recalculateMainEmbedding(SpeakerDate now = std::chrono::system_clock::now());
    // Absorbs the other's history, duration and update count; the name changes only when one is given.
    void mergeWith(const Speaker& other, const std::optional<std::string>& keepName, SpeakerDate now = std::chrono::system_clock::now());

    SendableSpeaker toSendable() const;

    // All nine keys in field order. Decoding requires every key and stores the values as written.
    std::string toJSON() const;
    static Speaker fromJSON(std::string_view json);

    friend bool operator==(const Speaker& a, const Speaker& b) { return a.id_ == b.id_; }

private:
    friend struct SpeakerCoding;
    std::string id_;
};

// A compact copy of a speaker with a numeric id. Equal when id and name are; hashed by id.
class SendableSpeaker {
public:
    SendableSpeaker(std::int64_t id, std::string name, float duration, std::vector<float> mainEmbedding, SpeakerDate createdAt,
                    SpeakerDate updatedAt);
    // A decimal id is taken as it reads; any other id becomes a non-negative number derived from it.
    explicit SendableSpeaker(const Speaker& speaker);

    std::int64_t id() const { return id_; }
    const std::string& name() const { return name_; }
    float duration() const { return duration_; }
    const std::vector<float>& mainEmbedding() const { return mainEmbedding_; }
    SpeakerDate createdAt() const { return createdAt_; }
    SpeakerDate updatedAt() const { return updatedAt_; }
    // The name, or "Speaker #<id>" when it is empty.
    std::string label() const;

    friend bool operator==(const SendableSpeaker& a, const SendableSpeaker& b) { return a.id_ == b.id_ && a.name_ == b.name_; }

private:
    std::int64_t id_;
    std::string name_;
    float duration_;
    std::vector<float> mainEmbedding_;
    SpeakerDate createdAt_;
    SpeakerDate updatedAt_;
};

// How known speakers are loaded into a database that may already hold their ids.
enum class SpeakerInitializationMode { reset, merge, overwrite, skip };

// The id as a decimal 64-bit number: an optional sign, then only ASCII digits.
std::optional<std::int64_t> speakerNumber(std::string_view id);

}  // namespace korvane

template <>
struct std::hash<korvane::Speaker> {
    std::size_t operator()(const korvane::Speaker& speaker) const noexcept { return std::hash<std::string>{}(speaker.id()); }
};

template <>
struct std::hash<korvane::SendableSpeaker> {
    std::size_t operator()(const korvane::SendableSpeaker& speaker) const noexcept { return std::hash<std::int64_t>{}(speaker.id()); }
};
