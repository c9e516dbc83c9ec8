#include "korvane/shared/StringUtils.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"
#include "platform/text/Utf8Encoding.h"

namespace korvane::StringUtils {

namespace {
// Canonically equivalent clusters share one decomposed form, so comparing
// those is the same as testing equivalence pair by pair.
std::vector<std::string> decomposedClusters(std::string_view text) {
    auto clusters = platform::text::graphemeClusters(text);
    for (auto& cluster : clusters) cluster = platform::text::decomposed(cluster);
    return clusters;
}

struct Excerpt {
    std::string text;
    bool cut = false;
};

Excerpt leading(std::string_view text, std::size_t count) {
    // Past `count` scalars, whatever they are, when the text goes on; a cut in the middle of a
    // sequence moves back to its start, so the cut itself makes no U+FFFD.
    std::size_t budget = std::min(text.size(), 4 * (count + 1));
    for (int back = 0; back < 3 && budget < text.size() && (static_cast<unsigned char>(text[budget]) & 0xC0) == 0x80; ++back) --budget;
    const bool cut = budget < text.size();
    std::string quoted;
    std::size_t characters = 0, scalars = 0;
    bool whole = !cut;
    platform::text::forEachGrapheme(text.substr(0, budget), [&](std::string_view character) {
        const std::size_t size = platform::text::scalarCount(character, count);
        if (characters == count || scalars + size > count) {
            // A first character longer than the count is cut between its scalars.
            if (characters == 0) {
                std::size_t taken = 0;
                for (char32_t scalar : platform::text::scalars(character)) {
                    if (taken++ == count) break;
                    platform::text::appendUtf8(quoted, scalar);
                }
            }
            whole = false;
            return false;
        }
        quoted += character;
        ++characters;
        scalars += size;
        return true;
    });
    return {std::move(quoted), !whole};
}

}  // namespace

int levenshteinDistance(std::string_view a, std::string_view b) {
    return levenshteinDistance(decomposedClusters(a), decomposedClusters(b));
}

std::string leadingCharacters(std::string_view text, std::size_t count) {
    auto [excerpt, cut] = leading(text, count);
    return cut ? excerpt + "\u2026" : excerpt;
}

std::string quotedExcerpt(std::string_view text, std::size_t count) {
    auto [excerpt, cut] = leading(text, count);
    if (!cut) return "'" + excerpt + "'";
    return "'" + excerpt + "\u2026' (" + std::to_string(text.size()) + " bytes)";
}

std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) return magnitude <= limit ? std::optional<std::int64_t>(static_cast<std::int64_t>(magnitude)) : std::nullopt;
    if (magnitude > limit + 1) return std::nullopt;
    return magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
}

}  // namespace korvane::StringUtils
