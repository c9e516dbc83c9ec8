#include "korvane/diarizer/clustering/Speaker.h"
#include "korvane/shared/KeyedCoding.h"

namespace korvane {

struct SpeakerCoding {
    static KeyedCoding::Record encode(const RawEmbedding& entry) {
        KeyedCoding::Record record;
        record["segmentId"] = KeyedCoding::uuid(entry.segmentId_);
        record["embedding"] = KeyedCoding::floatNumbers(entry.embedding_);
        record["timestamp"] = KeyedCoding::date(entry.timestamp_);
        return record;
    }

    static RawEmbedding decodeRawEmbedding(const nlohmann::json& record, const std::string& key) {
        if (!record.is_object()) throw DecodingError::typeMismatch(key);
        RawEmbedding entry;
        entry.segmentId_ = KeyedCoding::toUuid(KeyedCoding::required(record, "segmentId"), "segmentId");
        entry.embedding_ = KeyedCoding::toFloats(KeyedCoding::required(record, "embedding"), "embedding");
        entry.timestamp_ = KeyedCoding::toDate(KeyedCoding::required(record, "timestamp"), "timestamp");
        return entry;
    }

    static KeyedCoding::Record encode(const Speaker& speaker) {
        KeyedCoding::Record record;
        record["id"] = speaker.id_;
        record["name"] = speaker.name;
        record["currentEmbedding"] = KeyedCoding::floatNumbers(speaker.currentEmbedding);
        record["duration"] = KeyedCoding::floatNumber(speaker.duration);
        record["createdAt"] = KeyedCoding::date(speaker.createdAt);
        record["updatedAt"] = KeyedCoding::date(speaker.updatedAt);
        record["updateCount"] = speaker.updateCount;
        KeyedCoding::Record history = KeyedCoding::Record::array();
        for (const auto& entry : speaker.rawEmbeddings) history.push_back(encode(entry));
        record["rawEmbeddings"] = std::move(history);
        record["isPermanent"] = speaker.isPermanent;
        return record;
    }

    static Speaker decodeSpeaker(const nlohmann::json& record) {
        using namespace KeyedCoding;
        auto id = requiredString(record, "id");
        auto name = requiredString(record, "name");
        auto embedding = toFloats(required(record, "currentEmbedding"), "currentEmbedding");
        const float duration = requiredFloat(record, "duration");
        const auto createdAt = toDate(required(record, "createdAt"), "createdAt");
        const auto updatedAt = toDate(required(record, "updatedAt"), "updatedAt");
        const auto updateCount = toInt64(required(record, "updateCount"), "updateCount");
        const auto& history = required(record, "rawEmbeddings");
        if (!history.is_array()) throw DecodingError::typeMismatch("rawEmbeddings");
        std::vector<RawEmbedding> entries;
        entries.reserve(history.size());
        for (const auto& entry : history) entries.push_back(decodeRawEmbedding(entry, "rawEmbeddings"));
        const bool isPermanent = toBool(required(record, "isPermanent"), "isPermanent");

        Speaker speaker({.id = std::move(id),
                         .name = std::move(name),
                         .duration = duration,
                         .createdAt = createdAt,
                         .updatedAt = updatedAt,
                         .isPermanent = isPermanent});
        speaker.currentEmbedding = std::move(embedding);
        speaker.updateCount = updateCount;
        speaker.rawEmbeddings = std::move(entries);
        return speaker;
    }

    // Text that is not UTF-8 (names are caller data) is written with replacement characters
    // rather than failing the whole record.
    static std::string text(const KeyedCoding::Record& record) {
        return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
};

std::string RawEmbedding::toJSON() const {
    return SpeakerCoding::text(SpeakerCoding::encode(*this));
}

RawEmbedding RawEmbedding::fromJSON(std::string_view json) {
    return SpeakerCoding::decodeRawEmbedding(KeyedCoding::parseRecord(json), "");
}

std::string Speaker::toJSON() const {
    return SpeakerCoding::text(SpeakerCoding::encode(*this));
}

Speaker Speaker::fromJSON(std::string_view json) {
    return SpeakerCoding::decodeSpeaker(KeyedCoding::parseRecord(json));
}

}  // namespace korvane
