#include "korvane/tts/ssml/SSMLTagParser.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "korvane/shared/AppLogger.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/TextRegex.h"
#include "platform/text/Unicode.h"

namespace korvane::SSMLTagParser {

namespace {

using platform::text::TextRegex;
using platform::text::TextRegexMatch;

struct Patterns {
    TextRegex phAttribute;
    TextRegex alphabetAttribute;
    TextRegex aliasAttribute;
    TextRegex interpretAsAttribute;
    TextRegex formatAttribute;
};

const Patterns& patterns() {
    // Attribute names match in any case.
    constexpr platform::text::TextRegexOptions anyCase{.caseInsensitive = true};
    // clang-format off
    static const Patterns compiled{
        TextRegex(uR"re(\bph\s*=\s*["']([^"']*)["'])re", anyCase),
        TextRegex(uR"re(\balphabet\s*=\s*["']([^"']*)["'])re", anyCase),
        TextRegex(uR"re(\balias\s*=\s*["']([^"']*)["'])re", anyCase),
        TextRegex(uR"re(\binterpret-as\s*=\s*["']([^"']*)["'])re", anyCase),
        TextRegex(uR"re(\bformat\s*=\s*["']([^"']*)["'])re", anyCase),
    };
    // clang-format on
    return compiled;
}

const AppLogger& logger() {
    static const AppLogger instance("SSMLTagParser");
    return instance;
}

// The value of the first match of the attribute pattern.
std::optional<std::string> attribute(const TextRegex& attributePattern, std::u16string_view attributes) {
    try {
        auto match = attributePattern.findFirst(attributes);
        if (!match) return std::nullopt;
        return platform::text::toUtf8(match->utf16(1));
    } catch (const platform::text::TextRegexError& error) {
        // Only attributes too long or too convoluted for the matcher get here; they are read as
        // not holding this one.
        logger().warning("SSML attribute skipped: " + error.description());
        return std::nullopt;
    }
}

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The scalar that starts at `at` of valid UTF-8 text, and where the next one starts.
std::pair<char32_t, std::size_t> scalarAt(std::string_view text, std::size_t at) {
    std::size_t next = at + 1;
    while (next < text.size() && isContinuation(text[next])) ++next;
    return {platform::text::firstScalar(text.substr(at, next - at)).value_or(U'\uFFFD'), next};
}

// Whether `name` (lower-case ASCII) is at `at`, in any case, the way a case-insensitive pattern
// reads it: the long s (U+017F) folds to "s". Moves `at` past it.
bool nameAt(std::string_view text, std::size_t& at, std::string_view name) {
    std::size_t position = at;
    for (char expected : name) {
        if (position < text.size() && std::tolower(static_cast<unsigned char>(text[position])) == expected) {
            ++position;
        } else if (expected == 's' && text.substr(position, 2) == "\u017F") {
            position += 2;
        } else {
            return false;
        }
    }
    at = position;
    return true;
}

struct Element {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string_view attributes;
    std::string_view content;
};

// Every element <name\s+([^>]+)>([^<]*)</name>, names in any case, left to right without
// overlap, in one pass over the text: the attributes reach the first ">" after the name and the
// content the first "<" after that, so a start matches in one way or not at all, and a long run
// of blanks or of unclosed tags costs time in proportion to its length.
std::vector<Element> elements(std::string_view text, std::string_view name) {
    std::vector<Element> found;
    // The first ">" and "<" at or after the last place asked; places only move forward.
    std::size_t closeAngle = 0;
    std::size_t openAngle = 0;
    const auto firstFrom = [&](char mark, std::size_t from, std::size_t& known) {
        if (known < from) known = text.find(mark, from);
        return known;
    };
    for (std::size_t at = text.find('<'); at != std::string_view::npos;) {
        std::size_t position = at + 1;
        std::size_t resume = at + 1;
        if (nameAt(text, position, name) && position < text.size() && platform::text::isWhiteSpace(scalarAt(text, position).first)) {
            const std::size_t attributesEnd = firstFrom('>', position, closeAngle);
            if (attributesEnd == std::string_view::npos) break;
            const std::size_t contentEnd = firstFrom('<', attributesEnd + 1, openAngle);
            if (contentEnd == std::string_view::npos) break;
            std::size_t closing = contentEnd + 2;
            // A "<" that ends the text closes nothing.
            if (scalarAt(text, position).second < attributesEnd && closing <= text.size() && text[contentEnd + 1] == '/' &&
                nameAt(text, closing, name) && closing < text.size() && text[closing] == '>') {
                // The blanks go to \s+ except the last one when nothing else is there.
                std::size_t attributesStart = position;
                std::size_t lastStart = position;
                while (attributesStart < attributesEnd) {
                    const auto [c, next] = scalarAt(text, attributesStart);
                    if (!platform::text::isWhiteSpace(c)) break;
                    lastStart = attributesStart;
                    attributesStart = next;
                }
                if (attributesStart == attributesEnd) attributesStart = lastStart;
                found.push_back({at, closing + 1, text.substr(attributesStart, attributesEnd - attributesStart),
                                 text.substr(attributesEnd + 1, contentEnd - attributesEnd - 1)});
                resume = closing + 1;
            }
        }
        at = text.find('<', resume);
    }
    return found;
}

template <typename MakeType>
void collect(std::string_view text, std::string_view name, std::vector<SSMLParsedTag>& tags, MakeType makeType) {
    for (const auto& element : elements(text, name)) {
        if (auto type = makeType(platform::text::toUtf16(element.attributes), std::string(element.content)))
            tags.push_back({std::move(*type), {element.start, element.end}});
    }
}

}  // namespace

std::vector<SSMLParsedTag> parse(std::string_view text) {
    std::string repaired;
    if (!platform::text::isValidUtf8(text)) text = repaired = platform::text::repairUtf8(text);
    std::vector<SSMLParsedTag> tags;

    collect(text, "phoneme", tags, [](std::u16string_view attributes, std::string content) -> std::optional<SSMLParsedTag::TagType> {
        auto ph = attribute(patterns().phAttribute, attributes);
        if (!ph) return std::nullopt;
        return SSMLParsedTag::Phoneme{attribute(patterns().alphabetAttribute, attributes).value_or("ipa"), std::move(*ph),
                                      std::move(content)};
    });
    collect(text, "sub", tags, [](std::u16string_view attributes, std::string content) -> std::optional<SSMLParsedTag::TagType> {
        auto alias = attribute(patterns().aliasAttribute, attributes);
        if (!alias) return std::nullopt;
        return SSMLParsedTag::Sub{std::move(*alias), std::move(content)};
    });
    collect(text, "say-as", tags, [](std::u16string_view attributes, std::string content) -> std::optional<SSMLParsedTag::TagType> {
        auto interpretAs = attribute(patterns().interpretAsAttribute, attributes);
        if (!interpretAs) return std::nullopt;
        return SSMLParsedTag::SayAs{std::move(*interpretAs), attribute(patterns().formatAttribute, attributes), std::move(content)};
    });

    std::stable_sort(tags.begin(), tags.end(),
                     [](const SSMLParsedTag& a, const SSMLParsedTag& b) { return a.range.start > b.range.start; });
    return tags;
}

}  // namespace korvane::SSMLTagParser
