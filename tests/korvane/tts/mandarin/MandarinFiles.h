#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Writers of the pinyin dictionary records, for tests and benchmarks.
namespace testsupport::mandarin {

inline void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

inline void appendReadings(std::string& out, const std::vector<std::string>& readings) {
    out += static_cast<char>(readings.size());
    for (const auto& reading : readings) {
        out += static_cast<char>(reading.size());
        out += reading;
    }
}

// A record of "pinyin_single.bin".
inline std::string singleRecord(std::uint32_t scalar, const std::vector<std::string>& readings) {
    std::string out;
    appendLittleEndian(out, scalar, 4);
    appendReadings(out, readings);
    return out;
}

// A record of "pinyin_phrases.bin".
inline std::string phraseRecord(std::string_view phrase, const std::vector<std::string>& readings) {
    std::string out;
    appendLittleEndian(out, static_cast<std::uint32_t>(phrase.size()), 2);
    out += phrase;
    appendReadings(out, readings);
    return out;
}

}  // namespace testsupport::mandarin
