#include "korvane/asr/parakeet/AsrTypes.h"

#include "korvane/shared/KeyedCoding.h"

namespace korvane {

namespace {

using namespace KeyedCoding;

Record encode(const TokenTiming& timing) {
    Record record;
    record["token"] = timing.token;
    record["tokenId"] = timing.tokenId;
    record["startTime"] = timing.startTime;
    record["endTime"] = timing.endTime;
    record["confidence"] = floatNumber(timing.confidence);
    return record;
}

TokenTiming decodeTiming(const nlohmann::json& record) {
    if (!record.is_object()) throw DecodingError::typeMismatch("tokenTimings");
    TokenTiming timing;
    timing.token = requiredString(record, "token");
    timing.tokenId = requiredInt(record, "tokenId");
    timing.startTime = requiredDouble(record, "startTime");
    timing.endTime = requiredDouble(record, "endTime");
    timing.confidence = requiredFloat(record, "confidence");
    return timing;
}

}  // namespace

std::string TokenTiming::toJSON() const { return encode(*this).dump(); }

TokenTiming TokenTiming::fromJSON(std::string_view json) { return decodeTiming(parseRecord(json)); }

float ASRResult::rtfx() const { return static_cast<float>(duration) / static_cast<float>(processingTime); }

ASRResult ASRResult::withRescoring(std::string newText, std::optional<std::vector<std::string>> detected,
                                   std::optional<std::vector<std::string>> applied) const {
    ASRResult copy = *this;
    copy.text = std::move(newText);
    copy.ctcDetectedTerms = std::move(detected);
    copy.ctcAppliedTerms = std::move(applied);
    return copy;
}

std::string ASRResult::toJSON() const {
    Record record;
    record["text"] = text;
    record["confidence"] = floatNumber(confidence);
    record["duration"] = duration;
    record["processingTime"] = processingTime;
    if (tokenTimings) {
        Record timings = Record::array();
        for (const auto& timing : *tokenTimings) timings.push_back(encode(timing));
        record["tokenTimings"] = std::move(timings);
    }
    if (performanceMetrics) record["performanceMetrics"] = KeyedCoding::encode(*performanceMetrics);
    if (ctcDetectedTerms) record["ctcDetectedTerms"] = *ctcDetectedTerms;
    if (ctcAppliedTerms) record["ctcAppliedTerms"] = *ctcAppliedTerms;
    return record.dump();
}

ASRResult ASRResult::fromJSON(std::string_view json) {
    const nlohmann::json record = parseRecord(json);
    ASRResult result;
    result.text = requiredString(record, "text");
    result.confidence = requiredFloat(record, "confidence");
    result.duration = requiredDouble(record, "duration");
    result.processingTime = requiredDouble(record, "processingTime");
    if (const auto* timings = member(record, "tokenTimings")) {
        if (!timings->is_array()) throw DecodingError::typeMismatch("tokenTimings");
        result.tokenTimings.emplace();
        for (const auto& timing : *timings) result.tokenTimings->push_back(decodeTiming(timing));
    }
    if (const auto* metrics = member(record, "performanceMetrics")) result.performanceMetrics = decodeMetrics(*metrics);
    if (const auto* detected = member(record, "ctcDetectedTerms")) result.ctcDetectedTerms = toStrings(*detected, "ctcDetectedTerms");
    if (const auto* applied = member(record, "ctcAppliedTerms")) result.ctcAppliedTerms = toStrings(*applied, "ctcAppliedTerms");
    return result;
}

}  // namespace korvane
