#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velto::kit {

// Which item shown before each item of an editor's changed list is, so that
// its widget, and the focus or caret in it, stays with it wherever it now
// stands: for each item now, the index of the same item before, or none for
// one that came. Items are known by their text; of equal ones, the first
// shown goes with the first now. When as many items went as came, those that
// came are those that went, edited, in order: an item edited where it stands
// stays itself. `removed`, the index of an item the user removed, tells which
// of equal items went when the change is that removal. Linear in the items'
// count and text.
std::vector<std::optional<std::size_t>> keptItems(const std::vector<std::string>& before, const std::vector<std::string>& now,
                                                  std::optional<std::size_t> removed = std::nullopt);

}  // namespace velto::kit
