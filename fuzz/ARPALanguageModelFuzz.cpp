// Links: korvane
// An ARPA language model file, loaded from disk as a user would give it, then scored.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "korvane/asr/parakeet/slidingwindow/ctc/ARPALanguageModel.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzsupport::freshFolder("arpa") / "model.arpa";
    fuzzsupport::writeFile(file, fuzzsupport::text(data, size));
    const auto model = korvane::ARPALanguageModel::load(file);
    // Every listed pair scores as listed; every word scores without a previous word.
    for (const auto& [first, seconds] : model.bigrams) {
        FUZZ_CHECK(!seconds.empty());
        for (const auto& [second, entry] : seconds) {
            const float score = model.score(second, first);
            FUZZ_CHECK(score == entry.logProb || (std::isnan(score) && std::isnan(entry.logProb)));
        }
    }
    for (const auto& [word, entry] : model.unigrams) (void)model.score(word);
    (void)model.score("unlisted", "unlisted");
    return 0;
}
