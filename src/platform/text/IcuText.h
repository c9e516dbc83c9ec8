#pragma once

// Conversions between our UTF-8 strings and ICU's strings, shared by the .cpp files of this
// folder only: ICU's headers stay out of the public ones.

#include <unicode/unistr.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform::text::detail {

// Ill-formed sequences become U+FFFD (one per maximal subpart).
inline icu::UnicodeString unicodeFromUtf8(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

// A read-only alias of the caller's text: no copy.
inline icu::UnicodeString aliasing(std::u16string_view utf16) {
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()));
}

inline std::string utf8FromUnicode(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

inline std::u16string utf16FromUnicode(const icu::UnicodeString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()), static_cast<std::size_t>(text.length()));
}

// Eight bytes at a time: most texts the hot callers see are plain ASCII.
inline bool isAscii(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

}  // namespace platform::text::detail
