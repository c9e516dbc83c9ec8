#include "platform/text/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace platform::text {

std::string formatFixed(double value, int decimals) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    return std::string(buffer, result.ptr);
}

namespace {
template <typename T>
std::string describe(T value, T decimalLimit) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form: "d.ddde+XX".
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, result.ptr);
    bool negative = sci[0] == '-';
    std::string body = negative ? sci.substr(1) : sci;
    auto e = body.find('e');
    std::string mantissa = body.substr(0, e);
    int exponent = std::atoi(body.c_str() + e + 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;

    T magnitude = std::fabs(value);
    std::string out = negative ? "-" : "";
    if (exponent < -4 || magnitude > decimalLimit) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        int a = std::abs(exponent);
        if (a < 10) out += '0';
        out += std::to_string(a);
        return out;
    }
    if (exponent < 0) {
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        return out;
    }
    auto intDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
        out += digits + std::string(intDigits - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
    return out;
}
}  // namespace

std::string shortestDescription(double value) { return describe<double>(value, 9007199254740992.0); }
std::string shortestDescription(float value) { return describe<float>(value, 16777216.0f); }

}  // namespace platform::text
