// Links: korvane
// A text given to Magpie synthesis: IPA-override segmentation and chunking. The first byte picks
// the language; the rest is the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvane/tts/magpie/pipeline/preprocess/MagpieChunker.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieIpaOverride.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::MagpieChunker;
    if (size == 0) return -1;
    const auto languages = korvane::allMagpieLanguages();
    const auto language = languages[data[0] % languages.size()];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    for (const auto& segment : korvane::MagpieIpaOverride::segment(text)) {
        if (segment.kind == korvane::MagpieIpaOverride::Segment::Kind::text) {
            if (segment.content.empty()) __builtin_trap();
            continue;
        }
        if (segment.tokens.empty()) __builtin_trap();
        for (const auto& token : segment.tokens) {
            if (token.empty()) __builtin_trap();
            for (const auto& character : platform::text::graphemeClusters(token))
                if (platform::text::isWhiteSpace(character)) __builtin_trap();
        }
    }

    for (const auto& chunk : MagpieChunker::chunk(text, language)) {
        if (chunk.text.empty() || chunk.estimatedCodes != MagpieChunker::estimatedCodes(chunk.text, language)) __builtin_trap();
        if (chunk.pauseAfterMs != MagpieChunker::pauseAfter(chunk.text)) __builtin_trap();
        // Only a single word may stay above the limit; a short last piece joined to the one before
        // may pass it by the space between them.
        const int joinSlack = static_cast<int>(std::ceil(MagpieChunker::codesPerCharacter(language)));
        if (chunk.estimatedCodes > MagpieChunker::maxCodesPerChunk + joinSlack) {
            for (const auto& character : platform::text::graphemeClusters(chunk.text))
                if (platform::text::isWhiteSpace(character)) __builtin_trap();
        }
    }
    return 0;
}
