#include "velto/core/TextSearch.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

#include "platform/text/Unicode.h"

namespace velto {

bool containsCanonically(std::string_view text, std::string_view query) {
    if (query.empty()) return true;
    const std::string haystack = platform::text::decomposed(text);
    const std::string needle = platform::text::decomposed(query);
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
        const std::size_t end = at + needle.size();
        if (end == haystack.size()) return true;
        // A combining mark after the match belongs to its last character.
        UChar32 next = 0;
        std::int32_t offset = std::int32_t(end);
        U8_NEXT(haystack.data(), offset, std::int32_t(haystack.size()), next);
        if (next < 0 || u_getCombiningClass(next) == 0) return true;
    }
    return false;
}

}  // namespace velto
