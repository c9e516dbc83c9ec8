// Links: korvane
// English text through the StyleTTS2 phonemizer and the symbol table. The input is a lexicon file
// ("us_lexicon_cache.json"; one that does not decode gives empty maps), a line "====", then the
// text. No G2P files are present, so every word the lexicon lacks goes through G2P's failure path.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "korvane/shared/DecodingError.h"
#include "korvane/tts/g2p/G2PModel.h"
#include "korvane/tts/shared/LexiconAssetCache.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2Phonemizer.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2TextCleaner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::StyleTTS2Phonemizer;
    namespace TextCleaner = korvane::StyleTTS2TextCleaner;
    const auto parts = fuzzsupport::sections(fuzzsupport::text(data, size), "\n====\n", 2);
    korvane::LexiconAssetCache::CachePayload lexicon;
    try {
        lexicon = korvane::LexiconAssetCache::decode(parts[0]);
    } catch (const korvane::DecodingError& error) {
        fuzzsupport::expected(error);
    }
    static korvane::G2PModel g2p;
    const StyleTTS2Phonemizer phonemizer(lexicon.lower, lexicon.caseSensitive, &g2p);

    for (const auto& token : StyleTTS2Phonemizer::splitWords(parts[1])) FUZZ_CHECK(!token.empty());
    std::string ipa;
    try {
        ipa = phonemizer.phonemize(parts[1]);
    } catch (const korvane::StyleTTS2Error& error) {
        fuzzsupport::expected(error);
        FUZZ_CHECK(error.kind() == korvane::StyleTTS2Error::Kind::phonemizationFailed);
        return 0;
    }
    for (const std::string_view text : {std::string_view(ipa), parts[1]}) {
        const auto ids = TextCleaner::encode(text, true);
        FUZZ_CHECK(!ids.empty() && ids[0] == 0);
        for (const auto id : ids) FUZZ_CHECK(id >= 0 && id < TextCleaner::vocabularySize());
    }
    return 0;
}
