#pragma once

#include <string_view>

namespace velto {

// Whether `text` contains `query`, canonically equivalent sequences matching
// ("é" and "e" + U+0301); a match never ends inside a character, so "e" is
// not found in "é". Case is compared as given. An empty query is found.
bool containsCanonically(std::string_view text, std::string_view query);

}  // namespace velto
