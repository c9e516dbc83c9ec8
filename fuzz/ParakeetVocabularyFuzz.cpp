// Links: korvane
// A single-language Parakeet model set's "vocab.json": a string array or an object of strings.
#include <cstddef>
#include <cstdint>

#include "korvane/asr/parakeet/ParakeetLanguageModelConfig.h"
#include "korvane/asr/parakeet/tdt/AsrModelsError.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto vocabulary = korvane::ParakeetLanguageModelFiles::parseVocabulary(fuzzsupport::text(data, size));
        // Every entry came from a string of the text.
        FUZZ_CHECK(vocabulary.size() <= size);
    } catch (const korvane::AsrModelsError& error) {
        fuzzsupport::expected(error);
    }
    return 0;
}
