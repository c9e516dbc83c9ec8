#pragma once

#include <string>

// Number texts, independent of the process locale (Qt sets it).
namespace platform::text {

// printf's "%.Nf": fixed notation, N decimals, correctly rounded.
std::string formatFixed(double value, int decimals);

// The platform's shortest round-trip description of a number: "1.0", "0.5",
// "0.0001", "1e-05", "16777216.0", "1e+16", "nan", "inf", "-0.0". Decimal
// notation while the magnitude is at least 1e-4 and at most 2^24 (float) or
// 2^53 (double); scientific otherwise.
std::string shortestDescription(double value);
std::string shortestDescription(float value);

}  // namespace platform::text
