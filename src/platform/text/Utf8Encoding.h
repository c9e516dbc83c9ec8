#pragma once

#include <string>
#include <string_view>

// UTF-8 from Unicode scalars, for callers that work on scalars (Unicode.h's scalars()) and need
// text again. A surrogate or a value above U+10FFFF is written as U+FFFD.
namespace platform::text {

void appendUtf8(std::string& out, char32_t scalar);
std::string utf8FromScalars(std::u32string_view scalars);

}  // namespace platform::text
