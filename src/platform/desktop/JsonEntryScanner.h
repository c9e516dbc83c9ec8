#pragma once

#include <functional>
#include <string_view>

namespace platform::desktop {

// Finds the entries of a JSON file of independent entries by its punctuation alone, building
// nothing, so that a fault costs only the entry it lies in. The entries are objects: the elements
// of a top-level array, or the values of a top-level object's members.
//
// An entry whose punctuation is broken is faulty, and the scan looks for the start of the next one:
// the next object that is no member's value (array), or the next quoted name followed by a colon
// after a comma or a closing brace (object). That search reads the raw bytes, quotes included, so
// that a lost quote cannot hide the next entry; and a string never runs past a line break (JSON
// forbids raw ones), which keeps a lost quote to its line. A bracket that closes no open one is
// ignored; one that closes an outer one closes what lies between. In an array, an object opening
// where a member's name belongs ends the entry before it; in an object, a value nesting deeper than
// an entry may marks the member holding it as the start of the next entry. A container nesting
// deeper than maxEntryDepth (an entry's own object is 1) is never opened.
class JsonEntryScanner {
public:
    enum class Shape { array, object };

    struct Entry {
        std::string_view name;   // a member's name as written, quotes included; empty for an element
        std::string_view value;  // as written; whatever was read of it when faulty
        bool faulty;
    };

    struct Result {
        bool opens = false;       // the text starts as the shape does; no entries otherwise
        bool wellFormed = false;  // and the punctuation around and between the entries is sound
    };

    // Linear in the text; hands every entry to onEntry in order.
    static Result scan(std::string_view text, Shape shape, int maxEntryDepth, const std::function<void(const Entry&)>& onEntry);
};

}  // namespace platform::desktop
