// Links: korvane
// The pronunciation lexicon file "us_lexicon_cache.json", loaded from a folder with a small set of
// allowed tokens; a decoded file also goes through its encoder and back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "FuzzSupport.h"
#include "korvane/shared/DecodingError.h"
#include "korvane/tts/shared/LexiconAssetCache.h"
#include "korvane/tts/shared/TTSError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::LexiconAssetCache;
    const auto text = fuzzsupport::text(data, size);
    const std::unordered_set<std::string> allowed{"h", "ə", "l", "oʊ", "A", "ˈ"};

    try {
        const auto payload = LexiconAssetCache::decode(text);
        FUZZ_CHECK(LexiconAssetCache::decode(LexiconAssetCache::encode(payload)) == payload);
    } catch (const korvane::DecodingError& error) {
        fuzzsupport::expected(error);
    }

    const auto folder = fuzzsupport::freshFolder("lexicon");
    fuzzsupport::writeFile(folder / LexiconAssetCache::fileName, text);
    LexiconAssetCache cache;
    try {
        cache.ensureLoaded(folder, allowed);
    } catch (const korvane::TTSError& error) {
        fuzzsupport::expected(error);
        FUZZ_CHECK(error.kind() == korvane::TTSError::Kind::processingFailed);
        return 0;
    }
    const auto [lower, caseSensitive] = cache.lexicons();
    FUZZ_CHECK(cache.isLoaded() && !lower.empty());
    for (const auto* lexicon : {&lower, &caseSensitive}) {
        for (const auto& [word, tokens] : *lexicon) {
            for (const auto& token : tokens) FUZZ_CHECK(allowed.contains(token));
        }
    }
    return 0;
}
