#include "platform/text/Base64.h"

#include <array>

namespace platform::text {

namespace {

constexpr std::uint8_t padding = 64;
constexpr std::uint8_t unknown = 255;

constexpr std::array<std::uint8_t, 256> makeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = unknown;
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    table['='] = padding;
    return table;
}

constexpr std::array<std::uint8_t, 256> table = makeTable();

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64IgnoringUnknownCharacters(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint8_t group[4];
    int filled = 0;
    int padded = 0;
    bool finished = false;  // a padded group ends the data
    for (char c : text) {
        const std::uint8_t value = table[static_cast<unsigned char>(c)];
        if (value == unknown) continue;
        if (finished) return std::nullopt;
        if (value == padding) {
            // "=" may only stand in the last two places of a group.
            if (filled < 2) return std::nullopt;
            ++padded;
        } else if (padded > 0) {
            return std::nullopt;
        }
        group[filled++] = value == padding ? 0 : value;
        if (filled < 4) continue;
        const std::uint32_t bits =
            (std::uint32_t(group[0]) << 18) | (std::uint32_t(group[1]) << 12) | (std::uint32_t(group[2]) << 6) | group[3];
        bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
        if (padded < 2) bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
        if (padded < 1) bytes.push_back(static_cast<std::uint8_t>(bits));
        finished = padded > 0;
        filled = 0;
    }
    if (filled != 0) return std::nullopt;
    return bytes;
}

}  // namespace platform::text
