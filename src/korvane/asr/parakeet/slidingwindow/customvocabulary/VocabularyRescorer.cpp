#include "korvane/asr/parakeet/slidingwindow/customvocabulary/VocabularyRescorer.h"

#include <cmath>
#include <utility>

#include "platform/text/CharacterProperties.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {
constexpr std::string_view boundaryMark = "\u2581";

// Spaces and tabs only: a line break inside a token stays part of the word.
std::string trimmedSpacesAndTabs(std::string_view text) {
    const auto characters = platform::text::graphemeClusters(text);
    std::size_t first = 0;
    std::size_t last = characters.size();
    while (first < last && platform::text::isSpaceOrTab(characters[first])) ++first;
    while (last > first && platform::text::isSpaceOrTab(characters[last - 1])) --last;
    std::string trimmed;
    for (std::size_t i = first; i < last; ++i) trimmed += characters[i];
    return trimmed;
}
}  // namespace

bool isWordBoundary(std::string_view token) {
    return token.starts_with(boundaryMark) || token.starts_with(' ');
}

std::string stripWordBoundaryPrefix(std::string_view token) {
    if (token.starts_with(boundaryMark)) return std::string(token.substr(boundaryMark.size()));
    if (token.starts_with(' ')) return std::string(token.substr(1));
    return std::string(token);
}

float VocabularyRescorer::Config::adaptiveCbw(float baseCbw, int tokenCount) const {
    if (!useAdaptiveThresholds || referenceTokenCount >= tokenCount) return baseCbw;
    const float ratio = static_cast<float>(tokenCount) / static_cast<float>(referenceTokenCount);
    return baseCbw * (1.0f + 0.3f * std::log2(ratio));
}

VocabularyRescorer::VocabularyRescorer(std::shared_ptr<CtcKeywordSpotter> spotter, CustomVocabularyContext vocabulary, Config config,
                                       std::optional<CtcTokenizer> ctcTokenizer, Options options)
    : spotter_(std::move(spotter)),
      vocabulary_(std::move(vocabulary)),
      ctcTokenizer_(std::move(ctcTokenizer)),
      config_(config),
      options_(std::move(options)) {}

VocabularyRescorer::VocabularyRescorer(std::shared_ptr<CtcKeywordSpotter> spotter, CustomVocabularyContext vocabulary, Config config,
                                       std::optional<CtcTokenizer> ctcTokenizer)
    : VocabularyRescorer(std::move(spotter), std::move(vocabulary), config, std::move(ctcTokenizer), Options{}) {}

std::shared_ptr<VocabularyRescorer> VocabularyRescorer::create(std::shared_ptr<CtcKeywordSpotter> spotter,
                                                               const CustomVocabularyContext& vocabulary, const Config& config,
                                                               const std::optional<std::filesystem::path>& ctcModelDirectory) {
    auto tokenizer = ctcModelDirectory ? CtcTokenizer::load(*ctcModelDirectory) : CtcTokenizer::load();
    return std::make_shared<VocabularyRescorer>(std::move(spotter), vocabulary, config, std::move(tokenizer));
}

std::vector<VocabularyRescorer::WordTiming> VocabularyRescorer::buildWordTimings(const std::vector<TokenTiming>& tokenTimings) {
    std::vector<WordTiming> words;
    WordTiming current;
    auto close = [&] {
        auto trimmed = trimmedSpacesAndTabs(current.word);
        if (!trimmed.empty()) words.push_back({std::move(trimmed), current.startTime, current.endTime});
    };
    for (const auto& token : tokenTimings) {
        const std::string& text = token.token;
        if (text.empty() || text == "<blank>" || text == "<pad>") continue;
        const bool start = isWordBoundary(text);
        if (!start && !current.word.empty()) {
            current.word += text;
            current.endTime = token.endTime;
            continue;
        }
        close();
        current = {start ? stripWordBoundaryPrefix(text) : text, token.startTime, token.endTime};
    }
    close();
    return words;
}

}  // namespace korvane
