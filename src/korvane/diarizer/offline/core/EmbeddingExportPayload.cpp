#include "korvane/diarizer/offline/core/EmbeddingExportPayload.h"

#include <algorithm>
#include <cmath>

#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/shared/KeyedCoding.h"

namespace korvane {

namespace {

template <typename Values>
void requireFinite(const Values& values, std::size_t record, const char* key) {
    if (std::all_of(std::begin(values), std::end(values), [](auto v) { return std::isfinite(v); })) return;
    throw OfflineDiarizationError::exportFailed("record " + std::to_string(record) + " holds a value JSON cannot represent in \"" + key +
                                                "\"");
}

}  // namespace

EmbeddingExportPayload::EmbeddingExportPayload(const TimedEmbedding& embedding, int cluster)
    : chunkIndex(embedding.chunkIndex),
      speakerIndex(embedding.speakerIndex),
      startFrame(embedding.startFrame),
      endFrame(embedding.endFrame),
      startTime(embedding.startTime),
      endTime(embedding.endTime),
      embedding256(embedding.embedding256),
      rho128(embedding.rho128),
      cluster(cluster) {}

std::string EmbeddingExportPayload::encode(const std::vector<EmbeddingExportPayload>& records) {
    auto array = KeyedCoding::Record::array();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        requireFinite(std::initializer_list<double>{r.startTime}, i, "startTime");
        requireFinite(std::initializer_list<double>{r.endTime}, i, "endTime");
        requireFinite(r.embedding256, i, "embedding256");
        requireFinite(r.rho128, i, "rho128");
        KeyedCoding::Record record;
        record["chunkIndex"] = r.chunkIndex;
        record["speakerIndex"] = r.speakerIndex;
        record["startFrame"] = r.startFrame;
        record["endFrame"] = r.endFrame;
        record["startTime"] = r.startTime;
        record["endTime"] = r.endTime;
        record["embedding256"] = KeyedCoding::floatNumbers(r.embedding256);
        record["rho128"] = r.rho128;
        record["cluster"] = r.cluster;
        array.push_back(std::move(record));
    }
    return array.dump();
}

std::vector<EmbeddingExportPayload> EmbeddingExportPayload::decode(std::string_view json) {
    const auto array = nlohmann::json::parse(json, nullptr, false);
    if (array.is_discarded() || !array.is_array()) throw DecodingError::dataCorrupted();
    std::vector<EmbeddingExportPayload> records;
    records.reserve(array.size());
    for (const auto& object : array) {
        if (!object.is_object()) throw DecodingError::dataCorrupted();
        EmbeddingExportPayload r;
        r.chunkIndex = KeyedCoding::requiredInt(object, "chunkIndex");
        r.speakerIndex = KeyedCoding::requiredInt(object, "speakerIndex");
        r.startFrame = KeyedCoding::requiredInt(object, "startFrame");
        r.endFrame = KeyedCoding::requiredInt(object, "endFrame");
        r.startTime = KeyedCoding::requiredDouble(object, "startTime");
        r.endTime = KeyedCoding::requiredDouble(object, "endTime");
        r.embedding256 = KeyedCoding::toFloats(KeyedCoding::required(object, "embedding256"), "embedding256");
        const auto& rho = KeyedCoding::required(object, "rho128");
        if (!rho.is_array()) throw DecodingError::typeMismatch("rho128");
        for (const auto& value : rho) r.rho128.push_back(KeyedCoding::toDouble(value, "rho128"));
        r.cluster = KeyedCoding::requiredInt(object, "cluster");
        records.push_back(std::move(r));
    }
    return records;
}

}  // namespace korvane
