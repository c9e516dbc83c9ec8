#include "korvane/shared/TextTrimming.h"

namespace korvane::TextTrimming {

namespace {

bool isSpaceOrTab(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool isWhitespaceOrNewline(char32_t c) { return isSpaceOrTab(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point of a well-formed sequence; 0xFFFD (never trimmed) for anything else.
char32_t decode(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (lead < 0x80) return lead;
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length != sequence.size()) return 0xFFFD;
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return c;
}

std::string trimmed(std::string_view text, bool (*drop)(char32_t)) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin + 1;
        while (next < text.size() && isContinuation(static_cast<unsigned char>(text[next]))) ++next;
        if (!drop(decode(text.substr(begin, next - begin)))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && isContinuation(static_cast<unsigned char>(text[start]))) --start;
        if (!drop(decode(text.substr(start, end - start)))) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

std::string trimmingWhitespace(std::string_view text) { return trimmed(text, isSpaceOrTab); }

std::string trimmingWhitespaceAndNewlines(std::string_view text) { return trimmed(text, isWhitespaceOrNewline); }

}  // namespace korvane::TextTrimming
