// Links: korvane
// The English grapheme-to-phoneme vocabulary ("g2p_vocab.json"), then every character of the
// input looked up in it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korvane/tts/g2p/G2PVocabulary.h"
#include "platform/sys/Error.h"
#include "platform/text/Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > korvane::G2PVocabulary::maximumFileSize) return -1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto vocabulary = korvane::G2PVocabulary::parse(text);
        // Every kept grapheme finds itself.
        for (const auto& [grapheme, id] : vocabulary.graphemeToId) {
            if (vocabulary.id(grapheme) != id) __builtin_trap();
        }
        for (const auto& character : platform::text::graphemeClusters(text)) (void)vocabulary.id(character);
    } catch (const platform::Error&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    }
    return 0;
}
