#include "velto/core/kit/SearchQuery.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/text/Unicode.h"
#include "velto/core/TextSearch.h"

namespace velto::kit {

namespace {

constexpr std::uint64_t ones = 0x0101010101010101, high = 0x8080808080808080, low = 0x7F7F7F7F7F7F7F7F;

std::uint64_t load8(const char* at) {
    std::uint64_t bytes;
    std::memcpy(&bytes, at, 8);
    return bytes;
}

// Eight bytes at a time, with no branch on their values: texts are long runs of ASCII.
bool isAscii(std::string_view text) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) any |= load8(text.data() + i);
    for (; i < text.size(); ++i) any |= static_cast<unsigned char>(text[i]);
    return (any & high) == 0;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

enum class Scan { found, absent, unsure };

// The lower case of the text's ASCII looked through for an ASCII needle, in
// one pass. A match that ends the text or an ASCII character goes on from is
// a match of the whole comparison wherever the text leaves ASCII, as the
// characters around it are lower-cased and decomposed on their own: found.
// Otherwise a text of ASCII alone holds no match (absent), and one with more
// is for the whole comparison to tell (unsure). Where the needle may start is
// found eight bytes at a time: a byte that is its first character in either
// case.
Scan scanAscii(std::string_view text, std::string_view needle) {
    const char first = needle.front();
    bool beyondAscii = false;
    const auto matchAt = [&](std::size_t at) {
        std::size_t i = 1;
        while (i < needle.size() && lowerAscii(text[at + i]) == needle[i]) ++i;
        if (i < needle.size()) return false;
        const std::size_t end = at + needle.size();
        if (end == text.size() || static_cast<unsigned char>(text[end]) < 0x80) return true;
        beyondAscii = true;  // a combining mark there would take the match's last character
        return false;
    };
    std::size_t at = 0;
    std::uint64_t any = 0;
    if (needle.size() <= text.size()) {
        const std::size_t last = text.size() - needle.size();
        if constexpr (std::endian::native == std::endian::little) {
            // Bytes other than the wanted one, in either case: setting 0x20 lower-cases a letter and
            // maps no other byte onto one. A start has the needle's first character and its second
            // after it, so few are looked at more closely.
            const auto differ = [](std::uint64_t bytes, char wanted) {
                const std::uint64_t fold = wanted >= 'a' && wanted <= 'z' ? ones * 0x20 : 0;
                return (bytes | fold) ^ (ones * static_cast<unsigned char>(wanted));
            };
            const char second = needle.size() > 1 ? needle[1] : first;
            const std::size_t step = needle.size() > 1 ? 1 : 0;
            for (; at + 8 <= last + 1; at += 8) {
                const std::uint64_t bytes = load8(text.data() + at);
                any |= bytes;
                const std::uint64_t x = differ(bytes, first) | differ(load8(text.data() + at + step), second);
                std::uint64_t starts = ~(((x & low) + low) | x) & high;  // the high bit of each byte that may start it
                for (; starts != 0; starts &= starts - 1)
                    if (matchAt(at + std::size_t(std::countr_zero(starts)) / 8)) return Scan::found;
            }
        }
        for (std::size_t from = at; from <= last; ++from)
            if (lowerAscii(text[from]) == first && matchAt(from)) return Scan::found;
    }
    for (; at < text.size(); ++at) any |= static_cast<unsigned char>(text[at]);
    return beyondAscii || (any & high) != 0 ? Scan::unsure : Scan::absent;
}

}  // namespace

SearchQuery::SearchQuery(std::string_view search)
    : lowered_(platform::text::lowercased(search)), folded_(platform::text::decomposed(lowered_)), asciiFolded_(isAscii(folded_)) {}

bool SearchQuery::foundIn(std::string_view text) const {
    if (empty()) return true;
    // ASCII lower-cases and decomposes to its ASCII lower case, and no match
    // in it can end before a combining mark: for a search that folds to
    // ASCII, its stretches of a text tell, and a text of nothing else
    // settles it. A search that folds to more is never found in ASCII.
    if (asciiFolded_) {
        const Scan scan = scanAscii(text, folded_);
        if (scan != Scan::unsure) return scan == Scan::found;
    } else if (isAscii(text)) {
        return false;
    }
    return containsCanonically(platform::text::lowercased(text), lowered_);
}

}  // namespace velto::kit
