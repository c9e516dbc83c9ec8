#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::text {

// Decodes standard base64 (RFC 4648 alphabet, "=" padding), skipping every character outside the
// alphabet, such as line breaks. What remains must be whole four-character groups with padding
// only at the end; otherwise there is no result.
std::optional<std::vector<std::uint8_t>> decodeBase64IgnoringUnknownCharacters(std::string_view text);

}  // namespace platform::text
