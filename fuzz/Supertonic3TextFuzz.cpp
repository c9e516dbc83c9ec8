// Links: korvane
// Text for Supertonic-3: a language tag, a chunk limit and the text, split by "|". The chunks are
// trimmed and non-empty, and the pieces each chunk is spoken as fit the model's 128 positions
// unless a single character is too long by itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "korvane/shared/TextTrimming.h"
#include "korvane/tts/supertonic3/Supertonic3Constants.h"
#include "korvane/tts/supertonic3/Supertonic3TextChunker.h"
#include "korvane/tts/supertonic3/Supertonic3UnicodeProcessor.h"
#include "platform/sys/Error.h"
#include "platform/text/Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::Supertonic3UnicodeProcessor;
    const auto parts = fuzzsupport::sections(fuzzsupport::text(data, size), "|", 3);
    const std::string language(parts[0]);
    const std::int64_t limit = parts[1].empty() ? 110 : static_cast<unsigned char>(parts[1][0]);
    try {
        for (const auto& chunk : korvane::Supertonic3TextChunker::chunk(parts[2], limit)) {
            FUZZ_CHECK(!chunk.empty() && korvane::TextTrimming::trimmingWhitespaceAndNewlines(chunk) == chunk);
            for (const auto& piece : Supertonic3UnicodeProcessor::fittingPieces(chunk, language)) {
                const auto tagged = Supertonic3UnicodeProcessor::preprocess(piece, language);
                FUZZ_CHECK(tagged.ends_with("</" + language + ">"));
                const bool fits = platform::text::scalars(tagged).size() <= 128;
                FUZZ_CHECK(fits || !korvane::Supertonic3Constants::isAvailable(language) ||
                           platform::text::graphemeClusters(piece).size() == 1 || piece == chunk);
            }
        }
    } catch (const platform::Error& error) {
        fuzzsupport::expected(error);
    }
    return 0;
}
