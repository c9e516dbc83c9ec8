#pragma once

#include <string_view>
#include <vector>

namespace platform::text {

// The pieces of the text between separators, empty pieces left out ("a,,b," gives "a" and
// "b"). The pieces view the caller's text.
std::vector<std::string_view> splitOmittingEmpty(std::string_view text, char separator);

}  // namespace platform::text
