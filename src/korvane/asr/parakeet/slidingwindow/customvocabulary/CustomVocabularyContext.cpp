// Reading vocabulary files: JSON and the text form, each term cleaned on the way in.
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyContext.h"

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BoundedFile.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyConfig.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/TextTrimming.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Lines.h"
#include "platform/text/Normalization.h"
#include "platform/text/Split.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace fs = std::filesystem;
namespace text = platform::text;

namespace {

constexpr float simpleFormatWeight = 10.0f;

struct SanitizedTerm {
    std::string sanitized;
    std::vector<std::string> warnings;
};

bool isControlOrFormat(char32_t c) {
    const auto category = text::generalCategory(c);
    return category == text::GeneralCategory::control || category == text::GeneralCategory::format;
}

bool isUnusual(char32_t c) {
    const auto major = text::majorCategory(c);
    return major != text::MajorCategory::letter && major != text::MajorCategory::mark && !text::isSpaceOrTab(c) && c != U'-' && c != U'\'';
}

// Warnings never reject a term, and the text is never trimmed here.
SanitizedTerm sanitizeVocabularyTerm(std::string_view term) {
    SanitizedTerm result{std::string(term), {}};
    if (text::anyScalar(result.sanitized, isControlOrFormat)) {
        result.warnings.emplace_back("contains control characters");
        // Tabs, line breaks and other whitespace go; plain spaces and other control or format
        // characters stay.
        std::string rebuilt;
        for (const auto& character : text::graphemeClusters(result.sanitized)) {
            if (character == " " || (!text::isNewline(character) && !text::isWhiteSpace(character))) rebuilt += character;
        }
        result.sanitized = std::move(rebuilt);
    }
    if (!text::canonicallyEquivalent(text::diacriticsFolded(result.sanitized), result.sanitized)) {
        result.warnings.emplace_back("contains diacritics - consider adding ASCII alias");
    }
    if (text::anyScalar(result.sanitized, text::isDecimalDigit)) result.warnings.emplace_back("contains numbers");
    if (text::anyScalar(result.sanitized, isUnusual)) result.warnings.emplace_back("contains unusual characters");
    return result;
}

// Sanitised aliases without the empty ones; absent when none is left.
std::optional<std::vector<std::string>> cleanedAliases(const std::optional<std::vector<std::string>>& aliases) {
    if (!aliases) return std::nullopt;
    std::vector<std::string> cleaned;
    for (const auto& alias : *aliases) {
        auto sanitized = sanitizeVocabularyTerm(alias).sanitized;
        if (!sanitized.empty()) cleaned.push_back(std::move(sanitized));
    }
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace

CustomVocabularyContext CustomVocabularyContext::load(const fs::path& file) {
    return fromJSON(customvocabulary::readBoundedFile(file));
}

CustomVocabularyContext CustomVocabularyContext::fromJSON(std::string_view json) {
    const AppLogger logger("CustomVocabulary");
    const auto config = CustomVocabularyConfig::fromJSON(json);
    CustomVocabularyContext context;
    for (const auto& term : config.terms) {
        auto [sanitized, warnings] = sanitizeVocabularyTerm(term.text());
        if (!warnings.empty()) logger.warning("Term '" + term.text() + "': " + joined(warnings, ", "));
        if (sanitized.empty()) {
            logger.warning("Term '" + term.text() + "' is empty after sanitization, skipping");
            continue;
        }
        context.terms.emplace_back(std::move(sanitized), term.weight(), cleanedAliases(term.aliases()), term.tokenIds(),
                                   term.ctcTokenIds());
    }
    context.alpha = config.alpha.value_or(ContextBiasingConstants::defaultAlpha);
    context.minCtcScore = config.minCtcScore.value_or(ContextBiasingConstants::defaultMinVocabCtcScore);
    context.minSimilarity = config.minSimilarity.value_or(ContextBiasingConstants::defaultMinSimilarity);
    context.minCombinedConfidence = config.minCombinedConfidence.value_or(ContextBiasingConstants::defaultMinCombinedConfidence);
    context.minTermLength = config.minTermLength.value_or(CustomVocabularyContext{}.minTermLength);
    return context;
}

CustomVocabularyContext CustomVocabularyContext::loadFromSimpleFormat(const fs::path& file) {
    const std::string contents = customvocabulary::readBoundedFile(file);
    if (!text::isValidUtf8(contents)) {
        throw platform::SystemError(
            "NSCocoaErrorDomain", 261,
            "The file \u201c" + file.filename().string() + "\u201d couldn\u2019t be opened using text encoding Unicode (UTF-8).", file);
    }
    return fromSimpleFormat(contents);
}

CustomVocabularyContext CustomVocabularyContext::fromSimpleFormat(std::string_view contents) {
    std::string repaired;
    if (!text::isValidUtf8(contents)) contents = repaired = text::repairUtf8(contents);
    contents = text::withoutByteOrderMark(contents);

    CustomVocabularyContext context;
    for (std::string_view line : text::nonEmptyLines(contents)) {
        const std::string trimmed = TextTrimming::trimmingWhitespaceAndNewlines(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        std::string term = trimmed;
        std::optional<std::vector<std::string>> aliases;
        if (const auto colon = trimmed.find(':'); colon != std::string::npos) {
            term = TextTrimming::trimmingWhitespace(std::string_view(trimmed).substr(0, colon));
            aliases.emplace();
            for (std::string_view piece : text::splitOmittingEmpty(std::string_view(trimmed).substr(colon + 1), ',')) {
                auto alias = TextTrimming::trimmingWhitespace(piece);
                if (!alias.empty()) aliases->push_back(std::move(alias));
            }
        }
        auto sanitized = sanitizeVocabularyTerm(term).sanitized;
        if (sanitized.empty()) continue;
        context.terms.emplace_back(std::move(sanitized), simpleFormatWeight, cleanedAliases(aliases));
    }
    return context;
}

}  // namespace korvane
