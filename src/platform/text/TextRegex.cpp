#include "platform/text/TextRegex.h"

#include <unicode/regex.h>

#include <climits>
#include <stdexcept>

#include "platform/text/IcuText.h"
#include "platform/text/Unicode.h"

namespace platform::text {

using detail::aliasing;

std::optional<Utf16Range> TextRegexMatch::groupRange(std::size_t group) const {
    if (group >= groups_.size()) throw std::out_of_range("no capture group " + std::to_string(group));
    return groups_[group].range;
}

const std::u16string& TextRegexMatch::utf16(std::size_t group) const {
    if (group >= groups_.size()) throw std::out_of_range("no capture group " + std::to_string(group));
    return groups_[group].text;
}

std::string TextRegexMatch::text(std::size_t group) const {
    return toUtf8(utf16(group));
}

std::vector<std::string> TextRegexMatch::texts() const {
    std::vector<std::string> out;
    out.reserve(groups_.size());
    for (const auto& group : groups_) out.push_back(toUtf8(group.text));
    return out;
}

struct TextRegex::Compiled {
    std::u16string source;
    // RegexPattern is immutable and documented safe to share; only matchers hold search state.
    std::unique_ptr<icu::RegexPattern> pattern;
    std::size_t groupCount = 0;
};

TextRegex::TextRegex(std::u16string_view pattern, TextRegexOptions options) {
    auto compiled = std::make_shared<Compiled>();
    compiled->source = std::u16string(pattern);
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.unicodeWordBoundaries) flags |= UREGEX_UWORD;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    auto source = aliasing(compiled->source);
    if (pattern.size() > static_cast<std::size_t>(INT32_MAX))
        status = U_INDEX_OUTOFBOUNDS_ERROR;
    else
        compiled->pattern.reset(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || !compiled->pattern) {
        // ICU gives the position as a line and an offset in it; patterns seldom span lines.
        std::size_t position = 0;
        for (int32_t line = 1; line < parseError.line && position < pattern.size(); ++position)
            if (pattern[position] == u'\n') ++line;
        position += parseError.offset > 0 ? static_cast<std::size_t>(parseError.offset) : 0;
        throw TextRegexError::invalidPattern(toUtf8(pattern), position, u_errorName(status));
    }
    std::unique_ptr<icu::RegexMatcher> probe(compiled->pattern->matcher(status));
    if (U_SUCCESS(status) && probe) compiled->groupCount = static_cast<std::size_t>(probe->groupCount());
    compiled_ = std::move(compiled);
}

TextRegex::TextRegex(std::string_view utf8Pattern, TextRegexOptions options) : TextRegex(toUtf16(utf8Pattern), options) {}

TextRegex::~TextRegex() = default;
TextRegex::TextRegex(const TextRegex&) = default;
TextRegex::TextRegex(TextRegex&&) noexcept = default;
TextRegex& TextRegex::operator=(const TextRegex&) = default;
TextRegex& TextRegex::operator=(TextRegex&&) noexcept = default;

const std::u16string& TextRegex::pattern() const {
    return compiled_->source;
}

std::size_t TextRegex::captureGroupCount() const {
    return compiled_->groupCount;
}

void TextRegex::search(std::u16string_view text, const std::function<bool(TextRegexMatch&&)>& visit) const {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) throw TextRegexError::searchFailed(toUtf8(pattern()), "text too long");
    auto subject = aliasing(text);  // must outlive the matcher, which keeps a reference to it
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) throw TextRegexError::searchFailed(toUtf8(pattern()), u_errorName(status));
    const int32_t groups = matcher->groupCount();
    while (matcher->find(status) && U_SUCCESS(status)) {
        TextRegexMatch match;
        match.groups_.resize(static_cast<std::size_t>(groups) + 1);
        for (int32_t g = 0; g <= groups; ++g) {
            int32_t start = matcher->start(g, status);
            int32_t end = matcher->end(g, status);
            if (start < 0 || U_FAILURE(status)) continue;  // the group took no part
            auto& group = match.groups_[static_cast<std::size_t>(g)];
            group.range = Utf16Range{static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
            group.text = std::u16string(text.substr(group.range->start, group.range->length()));
        }
        if (U_FAILURE(status) || !visit(std::move(match))) break;
    }
    if (U_FAILURE(status)) throw TextRegexError::searchFailed(toUtf8(pattern()), u_errorName(status));
}

std::vector<TextRegexMatch> TextRegex::findAll(std::u16string_view text) const {
    std::vector<TextRegexMatch> out;
    search(text, [&](TextRegexMatch&& match) {
        out.push_back(std::move(match));
        return true;
    });
    return out;
}

std::vector<TextRegexMatch> TextRegex::findAll(std::string_view utf8) const {
    return findAll(std::u16string_view(toUtf16(utf8)));
}

std::optional<TextRegexMatch> TextRegex::findFirst(std::u16string_view text) const {
    std::optional<TextRegexMatch> out;
    search(text, [&](TextRegexMatch&& match) {
        out = std::move(match);
        return false;
    });
    return out;
}

std::optional<TextRegexMatch> TextRegex::findFirst(std::string_view utf8) const {
    return findFirst(std::u16string_view(toUtf16(utf8)));
}

bool TextRegex::contains(std::u16string_view text) const {
    return findFirst(text).has_value();
}

bool TextRegex::contains(std::string_view utf8) const {
    return findFirst(utf8).has_value();
}

std::u16string TextRegex::replaceAll(std::u16string_view text,
                                     const std::function<std::u16string(const TextRegexMatch&)>& replacement) const {
    std::u16string out;
    std::size_t copied = 0;
    search(text, [&](TextRegexMatch&& match) {
        auto range = match.range();
        out.append(text.substr(copied, range.start - copied));
        out.append(replacement(match));
        copied = range.end;
        return true;
    });
    out.append(text.substr(copied));
    return out;
}

std::string TextRegex::replaceAll(std::string_view utf8, const std::function<std::string(const TextRegexMatch&)>& replacement) const {
    auto text = toUtf16(utf8);
    return toUtf8(replaceAll(std::u16string_view(text), [&](const TextRegexMatch& match) { return toUtf16(replacement(match)); }));
}

namespace {
// ICU's own replacement loop, with "$" and "\\" escaped so that the literal stays literal.
icu::UnicodeString replacedLiterally(const icu::RegexPattern& pattern, const icu::UnicodeString& subject, std::u16string_view literal,
                                     const std::u16string& source) {
    icu::UnicodeString escaped;
    for (char16_t c : literal) {
        if (c == u'$' || c == u'\\') escaped.append(u'\\');
        escaped.append(c);
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(subject, status));
    icu::UnicodeString result;
    if (U_SUCCESS(status) && matcher) result = matcher->replaceAll(escaped, status);
    if (U_FAILURE(status) || !matcher) throw TextRegexError::searchFailed(toUtf8(source), u_errorName(status));
    return result;
}
}  // namespace

std::u16string TextRegex::replaceAll(std::u16string_view text, std::u16string_view literal) const {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) throw TextRegexError::searchFailed(toUtf8(pattern()), "text too long");
    auto subject = aliasing(text);
    return detail::utf16FromUnicode(replacedLiterally(*compiled_->pattern, subject, literal, pattern()));
}

std::string TextRegex::replaceAll(std::string_view utf8, std::string_view literal) const {
    auto subject = detail::unicodeFromUtf8(utf8);
    auto replacement = toUtf16(literal);
    return detail::utf8FromUnicode(replacedLiterally(*compiled_->pattern, subject, replacement, pattern()));
}

}  // namespace platform::text
