#pragma once

#include <string>
#include <string_view>

namespace velto {

// The tooltip texts of the statistic labels next to speech engines.
struct StatGlossary {
    // The key is upper-cased (full Unicode, locale-independent) and nothing
    // else; an unknown key gives the empty text.
    static std::string definition(std::string_view key);
};

}  // namespace velto
