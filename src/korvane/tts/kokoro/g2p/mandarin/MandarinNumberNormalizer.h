#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Writes the numbers of Chinese text as a reader says them: dates, clock times, amounts of
// money, percentages, fractions, decimals and integers become Han numerals. Pure; safe from any
// thread.
namespace korvane::MandarinNumberNormalizer {

// The text with its digit runs read out; never fails. Only decimal digits of any script are
// matched, and only ASCII digit runs that fit a signed 64-bit integer are read as integers.
// A run of more than `longestReadRun` digits is no number anyone reads: it stays as written, and
// the text on either side is read as if the run were not there.
std::string normalize(std::string_view text);
inline constexpr std::size_t longestReadRun = 4096;

// The reading of an integer: 10015 is 一万零一十五, -5 is 负五. Ten to the sixteenth and more are
// read digit by digit. The smallest 64-bit value reads as 负 and its digits one by one.
std::string cardinal(std::int64_t value);

// Digits with an optional fraction after the first ".": 3.14 is 三点一四, 3.00 is 三. An integer
// part that does not fit 64 bits is read digit by digit.
std::string decimal(std::string_view text);

// Digit by digit: characters with a numeric value 0 to 9 become their numeral, "-" 负, "." 点;
// everything else is dropped.
std::string digitString(std::string_view text);

}  // namespace korvane::MandarinNumberNormalizer
