// A text vocabulary whose terms carry the token ids of the CTC spotting model.
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcTokenizer.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyContext.h"

namespace korvane {

CtcTokenizedVocabulary CustomVocabularyContext::loadWithCtcTokens(const std::string& path, CtcModelVariant variant, std::stop_token stop) {
    const auto folder = CtcModels::download(std::nullopt, variant, false, stop);
    auto models = CtcModels::load(folder, variant, stop);
    const auto vocabulary = loadFromSimpleFormat(path);
    const auto tokenizer = CtcTokenizer::load(CtcModels::defaultCacheDirectory(variant));

    CustomVocabularyContext tokenized;
    tokenized.terms.reserve(vocabulary.terms.size());
    for (const auto& term : vocabulary.terms) {
        tokenized.terms.emplace_back(term.text(), term.weight(), term.aliases(), std::nullopt, tokenizer.encode(term.text()));
    }
    return {std::move(tokenized), std::move(models)};
}

}  // namespace korvane
