#include "platform/text/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstring>
#include <memory>

#include "platform/text/IcuText.h"

namespace platform::text {

using detail::isAscii;
using detail::unicodeFromUtf8;
using detail::utf8FromUnicode;

namespace {
std::string caseMapped(std::string_view utf8, bool upper) {
    if (isAscii(utf8)) {
        std::string out(utf8);
        const char from = upper ? 'a' : 'A';
        for (char& c : out)
            if (c >= from && c <= from + 25) c = static_cast<char>(c ^ 0x20);
        return out;
    }
    std::string valid = isValidUtf8(utf8) ? std::string(utf8) : repairUtf8(utf8);
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(valid.size()));
    icu::StringPiece piece(valid.data(), static_cast<int32_t>(valid.size()));
    UErrorCode status = U_ZERO_ERROR;
    if (upper)
        icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
    else
        icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
    return U_SUCCESS(status) ? out : valid;
}
}  // namespace

std::u16string toUtf16(std::string_view utf8) {
    return detail::utf16FromUnicode(unicodeFromUtf8(utf8));
}

std::string toUtf8(std::u16string_view utf16) {
    return utf8FromUnicode(detail::aliasing(utf16));
}

std::string repairUtf8(std::string_view bytes) {
    return utf8FromUnicode(unicodeFromUtf8(bytes));
}

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            for (std::uint64_t word; i + 8 <= n; i += 8) {
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ULL) break;
            }
            continue;
        }
        // The lead byte fixes the length and the range of the second byte (this excludes
        // overlong forms, surrogates and values above U+10FFFF); later bytes are 80..BF.
        const unsigned char lead = p[i];
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (n - i < length || p[i + 1] < low || p[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::u32string scalars(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<std::ptrdiff_t>(utf8.size());
    for (std::ptrdiff_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

std::size_t scalarCount(std::string_view utf8, std::size_t limit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<std::ptrdiff_t>(utf8.size());
    std::size_t count = 0;
    for (std::ptrdiff_t i = 0; i < length && count <= limit; ++count) {
        [[maybe_unused]] UChar32 c;
        U8_NEXT_OR_FFFD(bytes, i, length, c);
    }
    return count;
}

std::vector<std::string> graphemeClusters(std::string_view utf8) {
    std::vector<std::string> out;
    if (isAscii(utf8)) {  // every ASCII character is a cluster of its own, except CR LF
        out.reserve(utf8.size());
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            std::size_t length = utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n' ? 2 : 1;
            out.emplace_back(utf8.substr(i, length));
            i += length - 1;
        }
        return out;
    }
    std::string repaired;
    if (!isValidUtf8(utf8)) utf8 = repaired = repairUtf8(utf8);
    // Creating an iterator costs far more than splitting a short text: one per thread, reused.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) created.reset();
        return created;
    }();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> text(utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status),
                                                        &utext_close);
    if (!iterator || utf8.size() > static_cast<std::size_t>(INT32_MAX)) status = U_UNSUPPORTED_ERROR;  // break positions are 32-bit
    if (U_SUCCESS(status)) iterator->setText(text.get(), status);
    if (U_FAILURE(status)) {  // fall back to code points
        const auto length = static_cast<std::ptrdiff_t>(utf8.size());
        for (std::ptrdiff_t i = 0; i < length;) {
            std::ptrdiff_t start = i;
            U8_FWD_1(utf8.data(), i, length);
            out.emplace_back(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
        return out;
    }
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
        out.emplace_back(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    static const icu::UnicodeString noText;
    iterator->setText(noText);  // drop the reference to the caller's text
    return out;
}

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    if (a == b) return true;
    return decomposed(a) == decomposed(b);
}

std::string lowercased(std::string_view utf8) {
    return caseMapped(utf8, false);
}

std::string uppercased(std::string_view utf8) {
    return caseMapped(utf8, true);
}

}  // namespace platform::text
