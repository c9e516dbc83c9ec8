#include "velto/core/TextPattern.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace velto {

struct TextPattern::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {
icu::UnicodeString unicode(std::u16string_view text) {
    // Read-only alias: no copy of the caller's text.
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
}
}  // namespace

TextPattern::TextPattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
TextPattern::~TextPattern() = default;
TextPattern::TextPattern(const TextPattern&) = default;
TextPattern::TextPattern(TextPattern&&) noexcept = default;
TextPattern& TextPattern::operator=(const TextPattern&) = default;
TextPattern& TextPattern::operator=(TextPattern&&) noexcept = default;

std::optional<TextPattern> TextPattern::compile(std::u16string_view pattern, bool caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(unicode(pattern), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    if (U_FAILURE(status) || !compiled) return std::nullopt;
    auto holder = std::make_shared<Compiled>();
    holder->pattern = std::move(compiled);
    return TextPattern(std::move(holder));
}

std::vector<TextPattern::Range> TextPattern::matches(std::u16string_view text) const {
    std::vector<Range> out;
    auto subject = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return out;
    while (matcher->find(status) && U_SUCCESS(status)) {
        auto start = matcher->start(status);
        auto end = matcher->end(status);
        if (U_FAILURE(status)) break;
        out.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end)});
    }
    return out;
}

std::u16string TextPattern::replacingMatches(std::u16string_view text, std::u16string_view replacement) const {
    return replacing(text, matches(text), replacement);
}

std::u16string TextPattern::replacing(std::u16string_view text, const std::vector<Range>& ranges, std::u16string_view replacement) {
    std::u16string out;
    std::size_t cursor = 0;
    for (auto [start, end] : ranges) {
        out.append(text.substr(cursor, start - cursor));
        out.append(replacement);
        cursor = end;
    }
    out.append(text.substr(cursor));
    return out;
}

std::u16string TextPattern::literal(std::u16string_view text, bool caseInsensitive) {
    static constexpr std::u16string_view metacharacters = u"\\*?+[](){}^$|./";
    // The case flag is scoped to the literal. Over the whole pattern it would
    // close the word-boundary classes over case, which costs milliseconds per
    // compile and adds only a few combining marks to classes of letters.
    std::u16string out = caseInsensitive ? u"(?i:" : u"(?:";
    for (char16_t c : text) {
        if (metacharacters.find(c) != std::u16string_view::npos) out.push_back(u'\\');
        out.push_back(c);
    }
    return out + u")";
}

std::u16string TextPattern::wholeWord(std::u16string_view pattern) {
    return u"(?<![\\p{L}\\p{N}_])" + std::u16string(pattern) + u"(?![\\p{L}\\p{N}_])";
}

}  // namespace velto
