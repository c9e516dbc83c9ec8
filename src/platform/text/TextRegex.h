#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/TextRegexError.h"

// Regular expressions in ICU's syntax, matched over UTF-16 (never std::regex). "\d" is any
// Unicode decimal digit, "\s" any White_Space character, "\w" letters, marks, decimal digits and
// connector punctuation of every script.
namespace platform::text {

struct TextRegexOptions {
    bool caseInsensitive = false;
    // "\b" and "\B" by Unicode's word-boundary rules (UAX #29) instead of the change between a
    // word character ("\w") and any other. Without it every letter is a word character, Han
    // included: "5年" has no boundary between its two characters. With it, a Han character is a
    // word of its own, "can't" is one word, and "5年" has a boundary.
    bool unicodeWordBoundaries = false;
};

// Code units [start, end) of a UTF-16 text.
struct Utf16Range {
    std::size_t start = 0;
    std::size_t end = 0;

    std::size_t length() const { return end - start; }
    bool operator==(const Utf16Range&) const = default;
};

// One match. Group 0 is the whole match, groups 1 and up the capture groups in the order of their
// opening parentheses. Asking for a group the pattern does not have throws std::out_of_range.
class TextRegexMatch {
public:
    // The capture groups plus one.
    std::size_t groupCount() const { return groups_.size(); }
    Utf16Range range() const { return *groups_.front().range; }
    // Nothing when the group took no part in the match ("(a)|(b)" matching "b": group 1).
    std::optional<Utf16Range> groupRange(std::size_t group) const;
    bool participated(std::size_t group) const { return groupRange(group).has_value(); }
    // The group's text; empty when it took no part.
    const std::u16string& utf16(std::size_t group = 0) const;
    std::string text(std::size_t group = 0) const;  // as UTF-8
    // Every group's UTF-8 text, group 0 first.
    std::vector<std::string> texts() const;

private:
    friend class TextRegex;
    struct Group {
        std::optional<Utf16Range> range;
        std::u16string text;
    };
    std::vector<Group> groups_;
};

// A compiled pattern. Immutable once built: one instance may serve any number of threads at once
// (each search has its own matcher), and copies share the compiled form.
//
// The UTF-8 overloads convert the text to UTF-16 first (invalid sequences become U+FFFD); the
// ranges of their matches count UTF-16 units of that converted text. Searches find every
// non-overlapping match from left to right; an empty match advances one character. A search ICU
// cannot finish (its backtracking stack exhausted) throws TextRegexError (searchFailed) rather
// than report a partial result.
class TextRegex {
public:
    // Throws TextRegexError (invalidPattern) when the pattern does not compile.
    explicit TextRegex(std::u16string_view pattern, TextRegexOptions options = {});
    explicit TextRegex(std::string_view utf8Pattern, TextRegexOptions options = {});

    const std::u16string& pattern() const;
    std::size_t captureGroupCount() const;

    std::vector<TextRegexMatch> findAll(std::u16string_view text) const;
    std::vector<TextRegexMatch> findAll(std::string_view utf8) const;
    // Calls visit for each match, in order, until it returns false; keeps none of them, so a text
    // with many matches costs no more memory than one.
    void search(std::u16string_view text, const std::function<bool(TextRegexMatch&&)>& visit) const;
    std::optional<TextRegexMatch> findFirst(std::u16string_view text) const;
    std::optional<TextRegexMatch> findFirst(std::string_view utf8) const;
    bool contains(std::u16string_view text) const;
    bool contains(std::string_view utf8) const;

    // The text with every match replaced by what the callback returns for it.
    std::u16string replaceAll(std::u16string_view text, const std::function<std::u16string(const TextRegexMatch&)>& replacement) const;
    std::string replaceAll(std::string_view utf8, const std::function<std::string(const TextRegexMatch&)>& replacement) const;
    // The text with every match replaced by the literal (no "$1" expansion).
    std::u16string replaceAll(std::u16string_view text, std::u16string_view literal) const;
    std::string replaceAll(std::string_view utf8, std::string_view literal) const;

    ~TextRegex();
    TextRegex(const TextRegex&);
    TextRegex(TextRegex&&) noexcept;
    TextRegex& operator=(const TextRegex&);
    TextRegex& operator=(TextRegex&&) noexcept;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace platform::text
