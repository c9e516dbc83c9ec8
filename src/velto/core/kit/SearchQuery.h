#pragma once

#include <string>
#include <string_view>

namespace velto::kit {

// A list's search text, made ready once for the many texts it is looked for
// in: found in a text when the lower-cased text contains the lower-cased,
// untrimmed search, canonically equivalent sequences matching. A text of
// plain ASCII, as most stored texts are, is matched where it lies, without
// copying or allocating, so a keystroke in a search costs one scan of the
// entries' bytes.
class SearchQuery {
public:
    explicit SearchQuery(std::string_view search);

    // An empty search, found in every text.
    bool empty() const { return lowered_.empty(); }
    bool foundIn(std::string_view text) const;

private:
    std::string lowered_;  // the search lower-cased
    std::string folded_;   // and decomposed: what an ASCII text is searched for
    bool asciiFolded_ = false;
};

}  // namespace velto::kit
