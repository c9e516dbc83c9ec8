#include "korvane/itn/TextNormalizer.h"

#include <dlfcn.h>

#include <array>
#include <vector>

#include "platform/text/Unicode.h"

namespace korvane {

namespace {

// Words that are also names of symbols.
constexpr std::array<std::string_view, 9> ambiguousWords{"period", "dash", "colon", "pipe", "slash", "dot", "plus", "hash", "percent"};

bool isAmbiguous(std::string_view piece) {
    auto lower = platform::text::lowercased(piece);
    for (auto word : ambiguousWords)
        if (lower == word) return true;
    return false;
}

std::vector<std::string_view> piecesBetweenSpaces(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        auto space = text.find(' ');
        auto piece = text.substr(0, space);
        if (!piece.empty()) pieces.push_back(piece);
        if (space == std::string_view::npos) break;
        text.remove_prefix(space + 1);
    }
    return pieces;
}

// A sentence holding a word that may name a symbol is handed over with its
// spaces collapsed. Every piece is kept as it is: there is no lexical tagger on
// this platform to tell a spoken symbol from the ordinary word.
std::string filterAmbiguousWords(std::string_view text) {
    auto pieces = piecesBetweenSpaces(text);
    bool any = false;
    for (auto piece : pieces) any = any || isAmbiguous(piece);
    if (!any) return std::string(text);
    std::string joined;
    for (auto piece : pieces) {
        if (!joined.empty()) joined += ' ';
        joined += piece;
    }
    return joined;
}

template <typename Function>
Function lookUp(void* handle, const char* symbol) {
    return reinterpret_cast<Function>(::dlsym(handle, symbol));
}

}  // namespace

TextNormalizer& TextNormalizer::shared() {
    static TextNormalizer instance;
    return instance;
}

// The handle stays open for the life of the process: the symbols are only
// looked up, never unloaded.
TextNormalizer::TextNormalizer() {
    bind(::dlopen(nullptr, RTLD_NOW));
}

TextNormalizer::TextNormalizer(void* handle) {
    bind(handle);
}

void TextNormalizer::bind(void* handle) {
    if (!handle) return;
    auto normalize = lookUp<NormalizeFunction>(handle, "nemo_normalize");
    auto freeString = lookUp<FreeStringFunction>(handle, "nemo_free_string");
    auto version = lookUp<VersionFunction>(handle, "nemo_version");
    if (!normalize || !freeString || !version) return;
    nemoNormalize_ = normalize;
    nemoFreeString_ = freeString;
    nemoVersion_ = version;
    nemoNormalizeSentence_ = lookUp<NormalizeFunction>(handle, "nemo_normalize_sentence");
    nemoNormalizeSentenceMaxSpan_ = lookUp<NormalizeWithSpanFunction>(handle, "nemo_normalize_sentence_with_max_span");
    nemoAddRule_ = lookUp<AddRuleFunction>(handle, "nemo_add_rule");
    nemoRemoveRule_ = lookUp<RemoveRuleFunction>(handle, "nemo_remove_rule");
    nemoClearRules_ = lookUp<ClearRulesFunction>(handle, "nemo_clear_rules");
    nemoRuleCount_ = lookUp<RuleCountFunction>(handle, "nemo_rule_count");
    isNativeAvailable_ = true;
}

std::optional<std::string> TextNormalizer::call(NormalizeFunction function, const std::string& text) const {
    char* output = function(text.c_str());
    if (!output) return std::nullopt;
    std::string result = platform::text::repairUtf8(output);
    nemoFreeString_(output);
    return result;
}

std::optional<std::string> TextNormalizer::call(NormalizeWithSpanFunction function, const std::string& text, std::uint32_t span) const {
    char* output = function(text.c_str(), span);
    if (!output) return std::nullopt;
    std::string result = platform::text::repairUtf8(output);
    nemoFreeString_(output);
    return result;
}

std::string TextNormalizer::normalize(std::string_view text) const {
    std::string input(text);
    if (!isNativeAvailable_ || !nemoNormalize_ || !nemoFreeString_) return input;
    return call(nemoNormalize_, input).value_or(input);
}

std::string TextNormalizer::normalizeFiltered(const std::string& filtered) const {
    if (!nemoFreeString_) return filtered;
    if (nemoNormalizeSentence_) return call(nemoNormalizeSentence_, filtered).value_or(filtered);
    if (nemoNormalize_) return call(nemoNormalize_, filtered).value_or(filtered);
    return filtered;
}

std::string TextNormalizer::normalizeSentence(std::string_view text) const {
    if (!isNativeAvailable_) return std::string(text);
    return normalizeFiltered(filterAmbiguousWords(text));
}

std::string TextNormalizer::normalizeSentence(std::string_view text, std::uint32_t maxSpanTokens) const {
    if (!isNativeAvailable_) return std::string(text);
    auto filtered = filterAmbiguousWords(text);
    if (nemoNormalizeSentenceMaxSpan_ && nemoFreeString_)
        return call(nemoNormalizeSentenceMaxSpan_, filtered, maxSpanTokens).value_or(filtered);
    return normalizeFiltered(filtered);
}

ASRResult TextNormalizer::normalize(const ASRResult& result) const {
    std::string text = isNativeAvailable_ ? normalizeFiltered(filterAmbiguousWords(result.text)) : result.text;
    if (text == result.text) return result;
    ASRResult changed = result;
    changed.text = std::move(text);
    changed.performanceMetrics.reset();
    return changed;
}

void TextNormalizer::addRule(std::string_view spoken, std::string_view written) const {
    if (nemoAddRule_) nemoAddRule_(std::string(spoken).c_str(), std::string(written).c_str());
}

bool TextNormalizer::removeRule(std::string_view spoken) const {
    return nemoRemoveRule_ && nemoRemoveRule_(std::string(spoken).c_str()) != 0;
}

void TextNormalizer::clearRules() const {
    if (nemoClearRules_) nemoClearRules_();
}

std::int64_t TextNormalizer::ruleCount() const {
    return nemoRuleCount_ ? static_cast<std::int64_t>(nemoRuleCount_()) : 0;
}

std::optional<std::string> TextNormalizer::version() const {
    if (!isNativeAvailable_) return std::nullopt;
    const char* text = nemoVersion_();
    if (!text) return std::nullopt;
    return platform::text::repairUtf8(text);
}

}  // namespace korvane
