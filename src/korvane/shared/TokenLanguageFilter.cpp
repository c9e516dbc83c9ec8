#include "korvane/shared/TokenLanguageFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/text/Unicode.h"

namespace korvane {

namespace {

constexpr std::array<std::pair<Language, std::string_view>, 18> languageCodes{{
    {Language::english, "en"},    {Language::spanish, "es"},   {Language::french, "fr"},    {Language::german, "de"},
    {Language::italian, "it"},    {Language::portuguese, "pt"}, {Language::romanian, "ro"},  {Language::polish, "pl"},
    {Language::czech, "cs"},      {Language::slovak, "sk"},    {Language::slovenian, "sl"}, {Language::croatian, "hr"},
    {Language::bosnian, "bs"},    {Language::russian, "ru"},   {Language::ukrainian, "uk"}, {Language::belarusian, "be"},
    {Language::bulgarian, "bg"},  {Language::serbian, "sr"},
}};

constexpr std::array<Language, 18> languages = [] {
    std::array<Language, 18> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = languageCodes[i].first;
    return all;
}();

bool isLatin(char32_t c) {
    return (c >= 0x20 && c <= 0x7F) || (c >= 0xA0 && c <= 0x24F) || (c >= 0x300 && c <= 0x36F) || (c >= 0x1E00 && c <= 0x1EFF);
}

bool isCyrillic(char32_t c) {
    if (c >= 0x20 && c <= 0x7F) return !((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'));
    return c >= 0x400 && c <= 0x4FF;
}

}  // namespace

std::string_view rawValue(Language language) { return languageCodes[static_cast<std::size_t>(language)].second; }

std::optional<Language> languageFromRawValue(std::string_view rawValue) {
    for (const auto& [language, code] : languageCodes) {
        if (code == rawValue) return language;
    }
    return std::nullopt;
}

std::span<const Language> allLanguages() { return languages; }

Script script(Language language) { return language >= Language::russian ? Script::cyrillic : Script::latin; }

namespace TokenLanguageFilter {

bool matches(std::string_view text, Script script) {
    // Broken UTF-8 arrives as U+FFFD, which no script allows.
    const std::u16string units = platform::text::toUtf16(text);
    const auto allowed = script == Script::latin ? isLatin : isCyrillic;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (!allowed(c)) return false;
    }
    return true;
}

std::string removingWordBoundaryMarkers(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, wordBoundaryMarker.size()) == wordBoundaryMarker) {
            i += wordBoundaryMarker.size();
        } else {
            result.push_back(text[i++]);
        }
    }
    return result;
}

std::optional<TopKChoice> filterTopK(std::span<const int> topKIds, std::span<const float> topKLogits,
                                     const std::unordered_map<int, std::string>& vocabulary, Script preferredScript) {
    const std::size_t n = std::min(topKIds.size(), topKLogits.size());
    std::optional<std::size_t> best;
    for (std::size_t j = 0; j < n; ++j) {
        auto piece = vocabulary.find(topKIds[j]);
        if (piece == vocabulary.end()) continue;
        const std::string text = removingWordBoundaryMarkers(piece->second);
        if (!text.empty() && !matches(text, preferredScript)) continue;
        if (!best || topKLogits[j] > topKLogits[*best]) best = j;
    }
    if (!best) return std::nullopt;

    // A softmax over the reported candidates only, not the whole vocabulary.
    float maximum = -std::numeric_limits<float>::infinity();
    for (std::size_t j = 0; j < n; ++j) {
        if (!std::isnan(topKLogits[j]) && topKLogits[j] > maximum) maximum = topKLogits[j];
    }
    float probability = 0;
    if (std::isfinite(maximum)) {
        float sum = 0;
        for (std::size_t j = 0; j < n; ++j) sum += std::exp(topKLogits[j] - maximum);
        if (sum > 0) {
            probability = std::exp(topKLogits[*best] - maximum) / sum;
            if (probability > 1) probability = 1;
            if (std::isnan(probability) || probability < 0) probability = 0;
        }
    }
    return TopKChoice{topKIds[*best], probability};
}

void filterToken(int& token, float& score, const TopKCandidates& candidates, std::optional<Language> language,
                 const std::unordered_map<int, std::string>* vocabulary, int blankId) {
    const auto& [topKIds, topKLogits] = candidates;
    if (token == blankId || !language || !vocabulary || !topKIds || !topKLogits) return;
    if (topKIds->empty() || vocabulary->empty()) return;
    auto piece = vocabulary->find(token);
    if (piece == vocabulary->end()) return;
    const std::string text = removingWordBoundaryMarkers(piece->second);
    const Script wanted = script(*language);
    if (text.empty() || matches(text, wanted)) return;
    if (auto choice = filterTopK(*topKIds, *topKLogits, *vocabulary, wanted)) {
        token = choice->tokenId;
        score = std::isfinite(choice->probability) ? std::clamp(choice->probability, 0.0f, 1.0f) : 0.0f;
    }
}

}  // namespace TokenLanguageFilter

}  // namespace korvane
