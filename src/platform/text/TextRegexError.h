#pragma once

#include <cstddef>
#include <string>

#include "platform/sys/Error.h"

namespace platform::text {

// A regular expression that does not compile, or a search that ICU could not finish (its
// backtracking stack ran out, or the text is longer than ICU can hold).
class TextRegexError : public platform::Error {
public:
    enum class Kind { invalidPattern, searchFailed };

    // "Invalid regular expression \"(ab\" at position 3: U_REGEX_MISMATCHED_PAREN"; the position
    // counts UTF-16 units of the pattern.
    static TextRegexError invalidPattern(const std::string& pattern, std::size_t position, const std::string& reason);
    // "Regular expression \"(a+)+b\" failed: U_REGEX_STACK_OVERFLOW"
    static TextRegexError searchFailed(const std::string& pattern, const std::string& reason);

    Kind kind() const noexcept { return kind_; }
    const std::string& pattern() const noexcept { return pattern_; }
    // The ICU status name, such as "U_REGEX_MISMATCHED_PAREN".
    const std::string& reason() const noexcept { return reason_; }

private:
    TextRegexError(Kind kind, std::string pattern, std::string reason, std::string description);
    Kind kind_;
    std::string pattern_;
    std::string reason_;
};

}  // namespace platform::text
