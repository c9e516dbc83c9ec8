#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::StringUtils {

// Edit distance with unit cost for insertion, deletion and substitution (no
// transpositions).
template <std::equality_comparable T>
int levenshteinDistance(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.empty()) return static_cast<int>(b.size());
    if (b.empty()) return static_cast<int>(a.size());
    // Two rows of the table are enough: each row only reads the one before.
    std::vector<int> previous(b.size() + 1);
    std::vector<int> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// Over user-perceived characters (grapheme clusters); canonically equivalent
// characters are equal ("é" and "e" + U+0301).
int levenshteinDistance(std::string_view a, std::string_view b);

// A base-10 integer with at most one leading sign and nothing else, fitting 64 bits.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

// Characters quoted from a caller's text in messages and log lines, at most.
inline constexpr std::size_t quotedCharacters = 80;

// The first user-perceived characters of the text, at most `count` of them holding at most `count`
// scalars (one character may hold thousands of combining marks: it is cut then), followed by "…"
// when more follow. Reads no further than that, whatever the text's length; invalid UTF-8 is
// read as U+FFFD.
std::string leadingCharacters(std::string_view text, std::size_t count = quotedCharacters);
// leadingCharacters in single quotes, followed by the text's length when it was cut:
// "'abc…' (1048576 bytes)".
std::string quotedExcerpt(std::string_view text, std::size_t count = quotedCharacters);

}  // namespace korvane::StringUtils
