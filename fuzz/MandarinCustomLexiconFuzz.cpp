// Links: korvane
// A custom lexicon file, then its own text's characters matched against it at every position.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "FuzzSupport.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinCustomLexicon.h"
#include "platform/text/Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::MandarinCustomLexicon;
    const auto text = fuzzsupport::text(data, size);
    std::optional<MandarinCustomLexicon> lexicon;
    try {
        lexicon.emplace(MandarinCustomLexicon::parse(text));
    } catch (const korvane::KokoroAneError& error) {
        fuzzsupport::expected(error);
        return 0;
    }
    FUZZ_CHECK(lexicon->merged(*lexicon) == *lexicon);
    for (const auto& [word, tokens] : lexicon->entries()) FUZZ_CHECK(!word.empty() && !tokens.empty());
    const auto characters = platform::text::graphemeClusters(text);
    for (std::size_t start = 0; start < characters.size(); ++start) {
        const auto match = lexicon->longestMatch(characters, static_cast<std::int64_t>(start));
        if (!match) continue;
        FUZZ_CHECK(match->length >= 1 && match->length <= lexicon->maxKeyCharCount());
        FUZZ_CHECK(start + static_cast<std::size_t>(match->length) <= characters.size());
    }
    return 0;
}
