#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// Speaks `text` into a WAV file with festival's HTS voice (cmu_us_slt_arctic_hts,
// 32 kHz mono), natural enough for the on-device recognizer. Throws
// std::runtime_error when text2wave or the voice is missing or fails.
void speakWithHts(const std::string& text, const std::filesystem::path& output);

// The fixed everyday sentences the accuracy checks speak, lower case, no punctuation.
const std::array<std::string_view, 12>& everydaySentences();

// Word edits (substitutions, insertions, deletions) turning the reference into
// the hypothesis, and the reference's word count. Case and punctuation other
// than inner apostrophes are ignored.
struct WordErrors {
    int edits = 0;
    int words = 0;
    WordErrors& operator+=(const WordErrors& other) {
        edits += other.edits;
        words += other.words;
        return *this;
    }
    double rate() const { return words == 0 ? 0 : double(edits) / words; }
};
WordErrors wordErrors(std::string_view reference, std::string_view hypothesis);

}  // namespace testsupport
