#include "platform/text/Lines.h"

namespace platform::text {

namespace {

// The length of the newline character at the start of the text, or 0.
std::size_t newlineLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (byte(0) >= 0x0A && byte(0) <= 0x0D) return 1;
    if (text.size() >= 2 && byte(0) == 0xC2 && byte(1) == 0x85) return 2;
    if (text.size() >= 3 && byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) return 3;
    return 0;
}

}  // namespace

std::vector<std::string_view> nonEmptyLines(std::string_view utf8) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t length = newlineLength(utf8.substr(i));
        if (length == 0) {
            ++i;
            continue;
        }
        if (i > start) lines.push_back(utf8.substr(start, i - start));
        i += length;
        start = i;
    }
    if (start < utf8.size()) lines.push_back(utf8.substr(start));
    return lines;
}

}  // namespace platform::text
