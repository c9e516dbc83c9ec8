#include "korvane/tts/supertonic3/Supertonic3Patterns.h"

namespace korvane::Supertonic3Patterns {

std::optional<platform::text::TextRegex> compiled(std::u16string_view pattern) {
    try {
        return platform::text::TextRegex(pattern);
    } catch (const platform::text::TextRegexError&) {
        return std::nullopt;
    }
}

}  // namespace korvane::Supertonic3Patterns
