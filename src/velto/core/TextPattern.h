#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// A compiled regular expression in the platform's syntax, matched over UTF-16
// text (positions count UTF-16 code units).
class TextPattern {
public:
    struct Range {
        std::size_t start = 0;
        std::size_t end = 0;
    };

    // Nothing when the pattern does not compile.
    static std::optional<TextPattern> compile(std::u16string_view pattern, bool caseInsensitive = false);

    // Every non-overlapping match, left to right.
    std::vector<Range> matches(std::u16string_view text) const;
    // The text with every match replaced by the literal replacement.
    std::u16string replacingMatches(std::u16string_view text, std::u16string_view replacement) const;
    // The text with the given ranges (sorted, not overlapping) replaced.
    static std::u16string replacing(std::u16string_view text, const std::vector<Range>& ranges, std::u16string_view replacement);

    // A pattern matching exactly the text, optionally ignoring case.
    static std::u16string literal(std::u16string_view text, bool caseInsensitive);
    // The pattern may touch no letter, number or underscore on either side.
    static std::u16string wholeWord(std::u16string_view pattern);

    ~TextPattern();
    TextPattern(const TextPattern&);
    TextPattern(TextPattern&&) noexcept;
    TextPattern& operator=(const TextPattern&);
    TextPattern& operator=(TextPattern&&) noexcept;

private:
    struct Compiled;
    explicit TextPattern(std::shared_ptr<const Compiled> compiled);
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace velto
