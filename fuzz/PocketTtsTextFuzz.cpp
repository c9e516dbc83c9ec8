// Links: korvane test_support_pockettts
// A text given to PocketTTS synthesis, up to the rows the flow model is conditioned on: chunking,
// normalising, tokenising, embedding and the frame budget. The first byte picks the language
// and the token limit; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvane/tts/pockettts/assets/PocketTtsConstantsBundle.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Frames.h"
#include "support/FuzzSupport.h"
#include "support/pockettts/SentencePieceModels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace Synth = korvane::PocketTtsSynthesizer;
    if (size == 0) return -1;
    // Fewer rows than the vocabulary, so that clamping is reached too.
    static const korvane::PocketTtsConstantsBundle constants{std::vector<float>(32, 0.5f), std::vector<float>(64 * 1024, 0.25f),
                                                             testsupport::pockettts::characterTokenizer(), std::nullopt};
    const auto languages = korvane::allPocketTtsLanguages();
    const auto language = languages[data[0] % languages.size()];
    const std::int64_t maxTokens = 1 + data[0] / 4;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const auto chunks = Synth::chunkTextWithMetadata(text, constants.tokenizer, maxTokens, language);
    FUZZ_CHECK(!chunks.empty());
    for (const auto& chunk : chunks) {
        const auto normalized = Synth::normalizeText(chunk.text, chunk.isMidSentence, language);
        FUZZ_CHECK(normalized.framesAfterEos >= 0);
        FUZZ_CHECK(Synth::estimateMaxFrames(normalized.text) >= 25);
        std::vector<std::int64_t> ids;
        if (!normalized.text.empty())
            for (const int id : constants.tokenizer.encode(normalized.text)) ids.push_back(id);
        const auto rows = Synth::embedTokens(ids, constants);
        FUZZ_CHECK(rows.size() == ids.size());
        for (const auto& row : rows) FUZZ_CHECK(row.size() == 1024);
    }
    return 0;
}
