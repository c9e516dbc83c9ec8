#pragma once

#include <string_view>
#include <vector>

namespace platform::text {

// The pieces of UTF-8 text between newline characters (U+000A to U+000D, U+0085, U+2028 and
// U+2029, the set isNewline names), empty pieces left out, so a CR LF pair separates like one
// break. The pieces view the caller's text.
std::vector<std::string_view> nonEmptyLines(std::string_view utf8);

}  // namespace platform::text
