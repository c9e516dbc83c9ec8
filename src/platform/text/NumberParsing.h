#pragma once

#include <charconv>
#include <concepts>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

// Strict reading of number texts, independent of the process locale (Qt sets it). The whole
// text must be the number: no surrounding spaces, no digit grouping, no other script's digits.
namespace platform::text {

namespace detail {
// Removes a leading "+" or "-"; true for "-".
inline bool takeSign(std::string_view& text) {
    if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
    bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}
}  // namespace detail

template <typename T>
concept ParsableInteger = std::integral<T> && !std::same_as<T, bool>;

// An optional "+" or "-", then one or more ASCII digits (leading zeros allowed). Nothing when
// the text has any other character or the value does not fit T ("-0" fits an unsigned type).
template <ParsableInteger T>
std::optional<T> parseInteger(std::string_view text) {
    const bool negative = detail::takeSign(text);
    // from_chars would take a second sign ("+-5") for a signed type; an unsigned magnitude
    // keeps it out.
    using Magnitude = std::make_unsigned_t<T>;
    Magnitude magnitude{};
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, magnitude);
    if (text.empty() || error != std::errc{} || ptr != end) return std::nullopt;
    constexpr auto largest = static_cast<Magnitude>(std::numeric_limits<T>::max());
    if (!negative) {
        if (magnitude > largest) return std::nullopt;
        return static_cast<T>(magnitude);
    }
    if constexpr (std::is_unsigned_v<T>) {
        if (magnitude != 0) return std::nullopt;
        return T{0};
    } else {
        if (magnitude > static_cast<Magnitude>(largest + 1u)) return std::nullopt;
        return static_cast<T>(Magnitude{0} - magnitude);
    }
}

// A number as the package's file readers take it: an optional "+" or "-", then digits with an
// optional fraction ("5", "5.", ".5", "5.25") and an optional exponent ("e" or "E", an optional
// sign, digits); or "inf", "infinity" or "nan" in any case, optionally signed. Correctly rounded
// to the type; a value beyond the type's range reads as an infinity and one too small as zero
// or a subnormal, as the C library reads them. Nothing for any other text (hexadecimal,
// "nan(...)", "1e", ".", "").
std::optional<double> parseDouble(std::string_view text);
std::optional<float> parseFloat(std::string_view text);

}  // namespace platform::text
