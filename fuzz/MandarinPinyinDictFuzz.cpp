// Links: korvane
// The pinyin dictionaries: "pinyin_single.bin", then "\n===\n", then "pinyin_phrases.bin". Every
// reading of both goes through the tone-mark normaliser and the bopomofo encoder.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinBopomofoMap.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinCharacters.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinDict.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinNormalizer.h"

namespace {

void speak(const std::vector<std::string>& readings) {
    for (const auto& reading : readings) {
        const auto syllable = korvane::MandarinPinyinNormalizer::normalize(reading);
        FUZZ_CHECK(syllable.tone >= 1 && syllable.tone <= 5 && !syllable.erhua);
        (void)korvane::MandarinBopomofoMap::encode(syllable.base, syllable.tone, false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::sections(fuzzsupport::text(data, size), "\n===\n", 2);
    std::optional<korvane::MandarinPinyinDict::Singles> singles;
    std::optional<korvane::MandarinPinyinDict::Phrases> phrases;
    try {
        singles = korvane::MandarinPinyinDict::parseSingles(parts[0]);
    } catch (const korvane::MandarinPinyinDict::LoadError& error) {
        fuzzsupport::expected(error);
    }
    try {
        phrases = korvane::MandarinPinyinDict::parsePhrases(parts[1]);
    } catch (const korvane::MandarinPinyinDict::LoadError& error) {
        fuzzsupport::expected(error);
    }
    if (!singles || !phrases) return 0;
    const korvane::MandarinPinyinDict dict(*phrases, *singles);
    FUZZ_CHECK(dict.maxPhraseCharCount() >= 1);
    FUZZ_CHECK(dict.phrases().size() == phrases->size());
    for (const auto& [phrase, readings] : dict.phrases()) {
        FUZZ_CHECK(korvane::MandarinCharacters::isKey(phrase));
        FUZZ_CHECK(static_cast<std::int64_t>(korvane::MandarinCharacters::count(phrase)) <= dict.maxPhraseCharCount());
        speak(readings);
    }
    for (const auto& [scalar, readings] : dict.singles()) speak(readings);
    return 0;
}
