#pragma once

// JSON helpers for the package's keyed records. Included by .cpp files only: it brings in
// nlohmann/json.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/shared/ASRPerformanceMetrics.h"
#include "korvane/shared/DecodingError.h"
#include "platform/sys/Uuid.h"

namespace korvane::KeyedCoding {

// Records are written with their keys in field order.
using Record = nlohmann::ordered_json;

// A float as the JSON number of its shortest decimal form (0.9f is written 0.9, not 0.8999999761581421).
Record floatNumber(float value);
Record floatNumbers(std::span<const float> values);
// A date as seconds since 2001-01-01 00:00:00 UTC.
Record date(std::chrono::system_clock::time_point value);
// A UUID as its upper-case text.
Record uuid(const platform::sys::Uuid& value);

// The top-level object of a text; DecodingError::dataCorrupted for anything else.
nlohmann::json parseRecord(std::string_view text);
// The member, or nothing when the key is absent or null.
const nlohmann::json* member(const nlohmann::json& record, const std::string& key);
const nlohmann::json& required(const nlohmann::json& record, const std::string& key);

// Values of a type; DecodingError::typeMismatch naming the key for any other.
double toDouble(const nlohmann::json& value, const std::string& key);
float toFloat(const nlohmann::json& value, const std::string& key);
int toInt(const nlohmann::json& value, const std::string& key);
std::int64_t toInt64(const nlohmann::json& value, const std::string& key);
bool toBool(const nlohmann::json& value, const std::string& key);
std::vector<float> toFloats(const nlohmann::json& value, const std::string& key);
// Seconds since 2001-01-01; more than 8e9 s (about 253 years) either way is a type mismatch.
std::chrono::system_clock::time_point toDate(const nlohmann::json& value, const std::string& key);
// The 8-4-4-4-12 text in either case.
platform::sys::Uuid toUuid(const nlohmann::json& value, const std::string& key);
std::string toString(const nlohmann::json& value, const std::string& key);
std::vector<std::string> toStrings(const nlohmann::json& value, const std::string& key);

// Required members of a type.
inline double requiredDouble(const nlohmann::json& record, const std::string& key) {
    return toDouble(required(record, key), key);
}
inline float requiredFloat(const nlohmann::json& record, const std::string& key) {
    return toFloat(required(record, key), key);
}
inline int requiredInt(const nlohmann::json& record, const std::string& key) {
    return toInt(required(record, key), key);
}
inline std::string requiredString(const nlohmann::json& record, const std::string& key) {
    return toString(required(record, key), key);
}

Record encode(const ASRPerformanceMetrics& metrics);
ASRPerformanceMetrics decodeMetrics(const nlohmann::json& record);

}  // namespace korvane::KeyedCoding
