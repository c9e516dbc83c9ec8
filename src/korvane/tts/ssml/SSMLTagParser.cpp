#include "korvane/tts/ssml/SSMLTagParser.h"

#include <algorithm>
#include <string>

#include "korvane/shared/AppLogger.h"
#include "platform/text/TextRegex.h"
#include "platform/text/Unicode.h"

namespace korvane::SSMLTagParser {

namespace {

using platform::text::TextRegex;
using platform::text::TextRegexMatch;

struct Patterns {
    TextRegex phonemeElement;
    TextRegex subElement;
    TextRegex sayAsElement;
    TextRegex phAttribute;
    TextRegex alphabetAttribute;
    TextRegex aliasAttribute;
    TextRegex interpretAsAttribute;
    TextRegex formatAttribute;
};

const Patterns& patterns() {
    // Element and attribute names match in any case.
    constexpr platform::text::TextRegexOptions anyCase{.caseInsensitive = true};
    // clang-format off
    static const Patterns compiled{
        TextRegex(uR"(<phoneme\s+([^>]+)>([^<]*)</phoneme>)", anyCase),
        TextRegex(uR"(<sub\s+([^>]+)>([^<]*)</sub>)", anyCase),
        TextRegex(uR"(<say-as\s+([^>]+)>([^<]*)</say-as>)", anyCase),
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
    auto match = attributePattern.findFirst(attributes);
    if (!match) return std::nullopt;
    return platform::text::toUtf8(match->utf16(1));
}

// UTF-8 byte offset of every UTF-16 offset of the text; npos inside a surrogate pair.
std::vector<std::size_t> utf8Offsets(std::u16string_view text) {
    std::vector<std::size_t> offsets(text.size() + 1, std::string::npos);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        offsets[i] = bytes;
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            bytes += 4;
            ++i;
        } else {
            bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        }
    }
    offsets[text.size()] = bytes;
    return offsets;
}

template <typename MakeType>
void collect(const TextRegex& element, std::u16string_view text, const std::vector<std::size_t>& offsets, std::vector<SSMLParsedTag>& tags,
             MakeType makeType) {
    std::vector<TextRegexMatch> matches;
    try {
        matches = element.findAll(text);
        for (const auto& match : matches) {
            if (!match.participated(1) || !match.participated(2)) continue;
            const auto range = match.range();
            const std::size_t start = offsets[range.start];
            const std::size_t end = offsets[range.end];
            if (start == std::string::npos || end == std::string::npos) continue;
            if (auto type = makeType(match.utf16(1), platform::text::toUtf8(match.utf16(2))))
                tags.push_back({std::move(*type), {start, end}});
        }
    } catch (const platform::text::TextRegexError& error) {
        // Only a text too long or too convoluted for the matcher gets here; it is read as
        // holding no further elements of this kind.
        logger().warning("SSML elements skipped: " + error.description());
    }
}

}  // namespace

std::vector<SSMLParsedTag> parse(std::string_view text) {
    const std::u16string utf16 = platform::text::toUtf16(text);
    const auto offsets = utf8Offsets(utf16);
    std::vector<SSMLParsedTag> tags;

    collect(patterns().phonemeElement, utf16, offsets, tags,
            [](std::u16string_view attributes, std::string content) -> std::optional<SSMLParsedTag::TagType> {
                auto ph = attribute(patterns().phAttribute, attributes);
                if (!ph) return std::nullopt;
                return SSMLParsedTag::Phoneme{attribute(patterns().alphabetAttribute, attributes).value_or("ipa"), std::move(*ph),
                                              std::move(content)};
            });
    collect(patterns().subElement, utf16, offsets, tags,
            [](std::u16string_view attributes, std::string content) -> std::optional<SSMLParsedTag::TagType> {
                auto alias = attribute(patterns().aliasAttribute, attributes);
                if (!alias) return std::nullopt;
                return SSMLParsedTag::Sub{std::move(*alias), std::move(content)};
            });
    collect(patterns().sayAsElement, utf16, offsets, tags,
            [](std::u16string_view attributes, std::string content) -> std::optional<SSMLParsedTag::TagType> {
                auto interpretAs = attribute(patterns().interpretAsAttribute, attributes);
                if (!interpretAs) return std::nullopt;
                return SSMLParsedTag::SayAs{std::move(*interpretAs), attribute(patterns().formatAttribute, attributes), std::move(content)};
            });

    std::stable_sort(tags.begin(), tags.end(),
                     [](const SSMLParsedTag& a, const SSMLParsedTag& b) { return a.range.start > b.range.start; });
    return tags;
}

}  // namespace korvane::SSMLTagParser
