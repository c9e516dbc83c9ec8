#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Texts of about a mebibyte in the shapes that once cost text front ends quadratic time or
// unbounded memory: no word breaks, Han, digits, a tag opened before a long run of blanks, a
// date of a million digits, runs of abbreviations and initials with nothing to end them, and
// invalid UTF-8 mixed with long runs of combining marks (each run one huge character, the
// last shape's the whole text).
namespace testsupport {

struct HostileText {
    const char* shape;
    std::string text;
};

inline constexpr std::size_t hostileTextBytes = 1 << 20;

// `unit` repeated until the text holds `bytes` bytes (whole units only).
inline std::string repeated(std::string_view unit, std::size_t bytes = hostileTextBytes) {
    std::string text;
    text.reserve(bytes);
    while (text.size() + unit.size() <= bytes) text += unit;
    return text;
}

// Each shape in `bytes` bytes, give or take a unit.
inline std::vector<HostileText> hostileTexts(std::size_t bytes = hostileTextBytes) {
    return {
        {"no blanks", repeated("a", bytes)},
        {"Han", repeated("\u4e2d", bytes)},
        {"digits", repeated("7", bytes)},
        {"blanks after an open tag", "<phoneme" + repeated(" ", bytes) + "ph=\"a\">a</phoneme>"},
        {"long date", "<say-as interpret-as=\"date\">" + repeated("1", bytes) + "</say-as>"},
        {"abbreviations", repeated("Dr. ", bytes)},
        {"initials", repeated("A.", bytes)},
        // An invalid byte and a thousand marks, over and over.
        {"combining marks after invalid bytes", repeated("\xFF" + repeated("\u0301", 2000), bytes)},
        {"one run of combining marks", "\xE2\x82" + repeated("\u0301", bytes) + "\xFF"},
    };
}

}  // namespace testsupport
