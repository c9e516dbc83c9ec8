// Links: korvane
// A Magpie Mandarin tokenizer folder, then a text to encode. For the token map and the pinyin,
// tone, letter, character and phrase dictionaries in turn, a 16-bit little-endian field (0: no
// file, n: a file of n - 1 bytes) and its bytes; the rest is the text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "MagpieTokenizerFolder.h"
#include "korvane/tts/magpie/assets/MagpieTokenizerFiles.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieIpaOverride.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieMandarinTokenizer.h"
#include "platform/sys/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace Files = korvane::MagpieTokenizerFiles;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto& folder = magpie_fuzz::tokenizerFolder();
    const std::array<std::string, 6> files = {Files::tokenMapFile(korvane::MagpieLanguage::mandarin),
                                              std::string(Files::mandarinPinyinDict),
                                              std::string(Files::mandarinToneDict),
                                              std::string(Files::mandarinAsciiLetterDict),
                                              std::string(Files::mandarinCharDict),
                                              std::string(Files::mandarinPhraseDict)};
    for (const auto& file : files) magpie_fuzz::takeFile(input, folder / file);

    std::optional<korvane::MagpieMandarinTokenizer> tokenizer;
    try {
        tokenizer.emplace(folder);
    } catch (const platform::Error&) {
        return 0;  // missing or malformed required files are typed errors
    }
    if (tokenizer->maxPhraseLength() < 1) __builtin_trap();
    std::unordered_set<std::int32_t> known;
    for (const auto& [token, id] : tokenizer->token2id()) known.insert(id);
    for (const auto id : tokenizer->encode(input))
        if (!known.contains(id)) __builtin_trap();
    for (const auto& segment : korvane::MagpieIpaOverride::segment(input)) {
        if (segment.kind != korvane::MagpieIpaOverride::Segment::Kind::ipa) continue;
        try {
            (void)tokenizer->encodeIpaTokens(segment.tokens);
        } catch (const platform::Error&) {
            // An unknown IPA token.
        }
    }
    return 0;
}
