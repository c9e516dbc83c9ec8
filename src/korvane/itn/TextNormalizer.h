#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvane/asr/parakeet/AsrTypes.h"

namespace korvane {

// Inverse text normalisation through an optional native library that exports
// the nemo_* C functions. The library is used only when it is already loaded
// into the process; without it every operation gives its input back unchanged.
class TextNormalizer {
public:
    // The process-wide instance, bound on first use.
    static TextNormalizer& shared();

    // Binds against the process's global symbols (dlopen of a null path).
    TextNormalizer();
    // Binds against the symbols of an open dlopen handle, which the caller keeps
    // open for the normaliser's lifetime. A null handle binds nothing.
    explicit TextNormalizer(void* handle);

    TextNormalizer(const TextNormalizer&) = delete;
    TextNormalizer& operator=(const TextNormalizer&) = delete;

    // True when nemo_normalize, nemo_free_string and nemo_version were found.
    bool isNativeAvailable() const { return isNativeAvailable_; }

    // One expression, without the word filter.
    std::string normalize(std::string_view text) const;
    // A whole sentence, after the word filter.
    std::string normalizeSentence(std::string_view text) const;
    std::string normalizeSentence(std::string_view text, std::uint32_t maxSpanTokens) const;
    // The result with its text normalised as a sentence; a changed text drops the
    // performance metrics.
    ASRResult normalize(const ASRResult& result) const;

    void addRule(std::string_view spoken, std::string_view written) const;
    bool removeRule(std::string_view spoken) const;
    void clearRules() const;
    std::int64_t ruleCount() const;
    std::optional<std::string> version() const;

private:
    using NormalizeFunction = char* (*)(const char*);
    using NormalizeWithSpanFunction = char* (*)(const char*, std::uint32_t);
    using FreeStringFunction = void (*)(char*);
    using AddRuleFunction = void (*)(const char*, const char*);
    using RemoveRuleFunction = std::int32_t (*)(const char*);
    using ClearRulesFunction = void (*)();
    using RuleCountFunction = std::uint32_t (*)();
    using VersionFunction = const char* (*)();

    void bind(void* handle);
    // Calls one normalise function; nothing when it returns null.
    std::optional<std::string> call(NormalizeFunction function, const std::string& text) const;
    std::optional<std::string> call(NormalizeWithSpanFunction function, const std::string& text, std::uint32_t span) const;
    // The sentence path after filtering: the best bound function, else the text.
    std::string normalizeFiltered(const std::string& filtered) const;

    bool isNativeAvailable_ = false;
    NormalizeFunction nemoNormalize_ = nullptr;
    NormalizeFunction nemoNormalizeSentence_ = nullptr;
    NormalizeWithSpanFunction nemoNormalizeSentenceMaxSpan_ = nullptr;
    FreeStringFunction nemoFreeString_ = nullptr;
    AddRuleFunction nemoAddRule_ = nullptr;
    RemoveRuleFunction nemoRemoveRule_ = nullptr;
    ClearRulesFunction nemoClearRules_ = nullptr;
    RuleCountFunction nemoRuleCount_ = nullptr;
    VersionFunction nemoVersion_ = nullptr;
};

}  // namespace korvane
