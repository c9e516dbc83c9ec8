// Links: korvane
// A Magpie tokenizer folder for the dictionary and character languages, then a text to encode.
// The input is a language byte (English, Spanish, German, Italian, Vietnamese, French, Hindi), then
// for the token map, the phoneme dictionary and the heteronym list a 16-bit little-endian field
// (0: no file, n: a file of n - 1 bytes) and its bytes; the rest is the text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "MagpieTokenizerFolder.h"
#include "korvane/tts/magpie/assets/MagpieTokenizerFiles.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieIpaOverride.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieCharTokenizer.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpiePhonemeTokenizer.h"
#include "platform/sys/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::MagpieLanguage;
    if (size == 0) return -1;
    constexpr std::array<MagpieLanguage, 7> languages = {MagpieLanguage::english, MagpieLanguage::spanish,    MagpieLanguage::german,
                                                         MagpieLanguage::italian, MagpieLanguage::vietnamese, MagpieLanguage::french,
                                                         MagpieLanguage::hindi};
    const MagpieLanguage language = languages[data[0] % languages.size()];
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto& folder = magpie_fuzz::tokenizerFolder();
    magpie_fuzz::takeFile(input, folder / korvane::MagpieTokenizerFiles::tokenMapFile(language));
    magpie_fuzz::takeFile(input, folder / korvane::MagpieTokenizerFiles::phonemeDictFile(language));
    magpie_fuzz::takeFile(input, folder / korvane::MagpieTokenizerFiles::heteronymsFile(language));

    std::unique_ptr<korvane::MagpieLanguageTokenizer> tokenizer;
    std::unordered_set<std::int32_t> known;
    try {
        if (language == MagpieLanguage::french || language == MagpieLanguage::hindi) {
            auto chars = std::make_unique<korvane::MagpieCharTokenizer>(language, folder);
            for (const auto& [token, id] : chars->token2id()) known.insert(id);
            tokenizer = std::move(chars);
        } else {
            auto phonemes = std::make_unique<korvane::MagpiePhonemeTokenizer>(language, folder);
            for (const auto& [token, id] : phonemes->token2id()) known.insert(id);
            tokenizer = std::move(phonemes);
        }
    } catch (const platform::Error&) {
        return 0;  // missing or malformed files are typed errors
    }
    // Every id comes from the token map.
    for (const auto id : tokenizer->encode(input))
        if (!known.contains(id)) __builtin_trap();
    for (const auto& segment : korvane::MagpieIpaOverride::segment(input)) {
        if (segment.kind != korvane::MagpieIpaOverride::Segment::Kind::ipa) continue;
        try {
            for (const auto id : tokenizer->encodeIpaTokens(segment.tokens))
                if (!known.contains(id)) __builtin_trap();
        } catch (const platform::Error&) {
            // An unknown IPA token.
        }
    }
    return 0;
}
