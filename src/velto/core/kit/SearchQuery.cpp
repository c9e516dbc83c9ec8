#include "velto/core/kit/SearchQuery.h"

#include <cstdint>
#include <cstring>

#include "platform/text/Unicode.h"
#include "velto/core/TextSearch.h"

namespace velto::kit {

namespace {

// Eight bytes at a time: the scan of every entry is most of a search keystroke.
bool isAscii(std::string_view text) {
    std::uint64_t bits = 0;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        bits |= word;
    }
    for (; at < text.size(); ++at) bits |= (unsigned char)text[at];
    return (bits & 0x8080808080808080ull) == 0;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether the lower case of an ASCII text contains the needle (lower case already).
bool asciiContains(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    const char first = needle.front(), upper = first >= 'a' && first <= 'z' ? char(first - 'a' + 'A') : first;
    const char* const begin = text.data();
    const char* const last = begin + (text.size() - needle.size());
    for (const char* at = begin; at <= last; ++at) {
        if (*at != first && *at != upper) continue;
        std::size_t i = 1;
        while (i < needle.size() && lowerAscii(at[i]) == needle[i]) ++i;
        if (i == needle.size()) return true;
    }
    return false;
}

}  // namespace

SearchQuery::SearchQuery(std::string_view search)
    : lowered_(platform::text::lowercased(search)), folded_(platform::text::decomposed(lowered_)), asciiFolded_(isAscii(folded_)) {}

bool SearchQuery::foundIn(std::string_view text) const {
    if (empty()) return true;
    // An ASCII text lower-cases and decomposes to its ASCII lower case, and
    // no match in it can end before a combining mark: the full comparison
    // comes down to this, and a search that folds to anything beyond ASCII
    // is never found in it.
    if (isAscii(text)) return asciiFolded_ && asciiContains(text, folded_);
    return containsCanonically(platform::text::lowercased(text), lowered_);
}

}  // namespace velto::kit
