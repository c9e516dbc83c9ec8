#include "velto/core/kit/SearchQuery.h"

#include <algorithm>

#include "platform/text/Unicode.h"
#include "velto/core/TextSearch.h"

namespace velto::kit {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether the lower case of an ASCII text contains the needle.
bool asciiContains(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    const char first = needle.front();
    for (std::size_t at = 0, last = text.size() - needle.size(); at <= last; ++at) {
        if (lowerAscii(text[at]) != first) continue;
        std::size_t i = 1;
        while (i < needle.size() && lowerAscii(text[at + i]) == needle[i]) ++i;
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
