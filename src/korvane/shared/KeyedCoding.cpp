#include "korvane/shared/KeyedCoding.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace korvane::KeyedCoding {

Record floatNumber(float value) {
    if (!std::isfinite(value)) return Record(static_cast<double>(value));
    char buffer[64];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = value;
    std::from_chars(buffer, written.ptr, widened);
    return Record(widened);
}

Record floatNumbers(std::span<const float> values) {
    Record array = Record::array();
    for (float value : values) array.push_back(floatNumber(value));
    return array;
}

namespace {
const std::chrono::system_clock::time_point referenceDate{std::chrono::sys_days(std::chrono::year(2001) / 1 / 1)};
}  // namespace

Record date(std::chrono::system_clock::time_point value) {
    // The difference in clock ticks is exact, but overflows for the earliest dates the clock holds.
    std::chrono::system_clock::rep ticks = 0;
    if (!__builtin_sub_overflow(value.time_since_epoch().count(), referenceDate.time_since_epoch().count(), &ticks)) {
        return Record(std::chrono::duration<double>(std::chrono::system_clock::duration(ticks)).count());
    }
    return Record(std::chrono::duration<double>(value.time_since_epoch()).count() -
                  std::chrono::duration<double>(referenceDate.time_since_epoch()).count());
}

Record uuid(const platform::sys::Uuid& value) {
    return Record(value.string());
}

nlohmann::json parseRecord(std::string_view text) {
    nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
    if (record.is_discarded() || !record.is_object()) throw DecodingError::dataCorrupted();
    return record;
}

const nlohmann::json* member(const nlohmann::json& record, const std::string& key) {
    auto found = record.find(key);
    if (found == record.end() || found->is_null()) return nullptr;
    return &*found;
}

const nlohmann::json& required(const nlohmann::json& record, const std::string& key) {
    const nlohmann::json* value = member(record, key);
    if (!value) throw DecodingError::keyNotFound(key);
    return *value;
}

double toDouble(const nlohmann::json& value, const std::string& key) {
    if (!value.is_number()) throw DecodingError::typeMismatch(key);
    return value.get<double>();
}

float toFloat(const nlohmann::json& value, const std::string& key) {
    const double number = toDouble(value, key);
    if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max()) throw DecodingError::typeMismatch(key);
    return static_cast<float>(number);
}

int toInt(const nlohmann::json& value, const std::string& key) {
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            throw DecodingError::typeMismatch(key);
        }
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) return static_cast<int>(number);
    } else if (value.is_number_float()) {
        // A whole number written with a fraction part (3.0) still reads as an integer.
        const double number = value.get<double>();
        if (number == std::trunc(number) && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) {
            return static_cast<int>(number);
        }
    }
    throw DecodingError::typeMismatch(key);
}

std::int64_t toInt64(const nlohmann::json& value, const std::string& key) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(largest)) throw DecodingError::typeMismatch(key);
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // 2^63 itself is not representable; every double below it in magnitude is.
        const double number = value.get<double>();
        if (number == std::trunc(number) && number >= -0x1p63 && number < 0x1p63) return static_cast<std::int64_t>(number);
    }
    throw DecodingError::typeMismatch(key);
}

bool toBool(const nlohmann::json& value, const std::string& key) {
    if (!value.is_boolean()) throw DecodingError::typeMismatch(key);
    return value.get<bool>();
}

std::vector<float> toFloats(const nlohmann::json& value, const std::string& key) {
    if (!value.is_array()) throw DecodingError::typeMismatch(key);
    std::vector<float> floats;
    floats.reserve(value.size());
    for (const auto& element : value) floats.push_back(toFloat(element, key));
    return floats;
}

std::chrono::system_clock::time_point toDate(const nlohmann::json& value, const std::string& key) {
    const double seconds = toDouble(value, key);
    // The system clock counts nanoseconds in 64 bits from 1970, about 292 years either way;
    // 8e9 s (253 years) either side of 2001 stays inside it.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 8e9) throw DecodingError::typeMismatch(key);
    return referenceDate + std::chrono::round<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
}

platform::sys::Uuid toUuid(const nlohmann::json& value, const std::string& key) {
    auto parsed = platform::sys::Uuid::parse(toString(value, key));
    if (!parsed) throw DecodingError::typeMismatch(key);
    return *parsed;
}

std::string toString(const nlohmann::json& value, const std::string& key) {
    if (!value.is_string()) throw DecodingError::typeMismatch(key);
    return value.get<std::string>();
}

std::vector<std::string> toStrings(const nlohmann::json& value, const std::string& key) {
    if (!value.is_array()) throw DecodingError::typeMismatch(key);
    std::vector<std::string> strings;
    strings.reserve(value.size());
    for (const auto& element : value) strings.push_back(toString(element, key));
    return strings;
}

Record encode(const ASRPerformanceMetrics& metrics) {
    Record record;
    record["preprocessorTime"] = metrics.preprocessorTime;
    record["encoderTime"] = metrics.encoderTime;
    record["decoderTime"] = metrics.decoderTime;
    record["totalProcessingTime"] = metrics.totalProcessingTime;
    record["rtfx"] = floatNumber(metrics.rtfx);
    record["peakMemoryMB"] = floatNumber(metrics.peakMemoryMB);
    if (metrics.gpuUtilization) record["gpuUtilization"] = floatNumber(*metrics.gpuUtilization);
    return record;
}

ASRPerformanceMetrics decodeMetrics(const nlohmann::json& record) {
    if (!record.is_object()) throw DecodingError::typeMismatch("performanceMetrics");
    ASRPerformanceMetrics metrics;
    metrics.preprocessorTime = requiredDouble(record, "preprocessorTime");
    metrics.encoderTime = requiredDouble(record, "encoderTime");
    metrics.decoderTime = requiredDouble(record, "decoderTime");
    metrics.totalProcessingTime = requiredDouble(record, "totalProcessingTime");
    metrics.rtfx = requiredFloat(record, "rtfx");
    metrics.peakMemoryMB = requiredFloat(record, "peakMemoryMB");
    if (const auto* gpu = member(record, "gpuUtilization")) metrics.gpuUtilization = toFloat(*gpu, "gpuUtilization");
    return metrics;
}

}  // namespace korvane::KeyedCoding
