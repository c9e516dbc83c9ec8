#include "korvane/shared/StringUtils.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "platform/text/Unicode.h"

namespace korvane::StringUtils {

namespace {
// Canonically equivalent clusters share one decomposed form, so comparing
// those is the same as testing equivalence pair by pair.
std::vector<std::string> decomposedClusters(std::string_view text) {
    auto clusters = platform::text::graphemeClusters(text);
    for (auto& cluster : clusters) cluster = platform::text::decomposed(cluster);
    return clusters;
}
}  // namespace

int levenshteinDistance(std::string_view a, std::string_view b) {
    return levenshteinDistance(decomposedClusters(a), decomposedClusters(b));
}

std::string leadingCharacters(std::string_view text, std::size_t count) {
    // Enough bytes for the count unless the characters are unusually long; a prefix cut in the
    // middle of one loses that character.
    constexpr std::size_t bytesPerCharacter = 16;
    const std::size_t budget = count > text.size() / bytesPerCharacter ? text.size() : count * bytesPerCharacter;
    const bool cut = budget < text.size();
    auto clusters = platform::text::graphemeClusters(text.substr(0, budget));
    if (cut && !clusters.empty()) clusters.pop_back();
    std::string quoted;
    for (std::size_t i = 0; i < std::min(count, clusters.size()); ++i) quoted += clusters[i];
    if (cut || clusters.size() > count) quoted += "\u2026";
    return quoted;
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
