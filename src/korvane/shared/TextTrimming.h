#pragma once

#include <string>
#include <string_view>

// Trimming of UTF-8 text at both ends by the platform's white-space classes.
namespace korvane::TextTrimming {

// Space separators (general category Zs) and the tab; line breaks stay.
std::string trimmingWhitespace(std::string_view text);
// Those plus line feed, vertical tab, form feed, carriage return, next line and the line and
// paragraph separators.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

}  // namespace korvane::TextTrimming
