#include "platform/text/NumberParsing.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

namespace platform::text {

namespace {
// The C library's reading in the "C" locale, whatever the process locale: used only for values
// out of range, where from_chars reports the range error without a value.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

template <typename T>
T readOutOfRange(std::string_view text) {
    std::string terminated(text);
    if constexpr (std::is_same_v<T, float>)
        return strtof_l(terminated.c_str(), nullptr, cLocale());
    else
        return strtod_l(terminated.c_str(), nullptr, cLocale());
}

template <typename T>
std::optional<T> parseFloating(std::string_view text) {
    const bool negative = detail::takeSign(text);
    // from_chars takes its own "-" and "nan(...)"; neither belongs to the grammar here.
    if (text.empty() || text.front() == '-' || text.find('(') != std::string_view::npos) return std::nullopt;
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ptr != end) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        if (!cLocale()) return std::nullopt;
        value = readOutOfRange<T>(text);
    } else if (error != std::errc{}) {
        return std::nullopt;
    }
    return negative ? -value : value;
}
}  // namespace

std::optional<double> parseDouble(std::string_view text) {
    return parseFloating<double>(text);
}
std::optional<float> parseFloat(std::string_view text) {
    return parseFloating<float>(text);
}

}  // namespace platform::text
