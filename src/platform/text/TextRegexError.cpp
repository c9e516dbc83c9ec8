#include "platform/text/TextRegexError.h"

namespace platform::text {

TextRegexError::TextRegexError(Kind kind, std::string pattern, std::string reason, std::string description)
    : platform::Error(std::move(description)), kind_(kind), pattern_(std::move(pattern)), reason_(std::move(reason)) {}

TextRegexError TextRegexError::invalidPattern(const std::string& pattern, std::size_t position, const std::string& reason) {
    return TextRegexError(Kind::invalidPattern, pattern, reason,
                          "Invalid regular expression \"" + pattern + "\" at position " + std::to_string(position) + ": " + reason);
}

TextRegexError TextRegexError::searchFailed(const std::string& pattern, const std::string& reason) {
    return TextRegexError(Kind::searchFailed, pattern, reason, "Regular expression \"" + pattern + "\" failed: " + reason);
}

}  // namespace platform::text
