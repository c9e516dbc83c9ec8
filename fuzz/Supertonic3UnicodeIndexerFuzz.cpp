// Links: korvane
// A Supertonic-3 unicode_indexer.json, then a fixed text and the input itself encoded through it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "korvane/tts/supertonic3/Supertonic3UnicodeProcessor.h"
#include "platform/sys/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzzsupport::text(data, size);
    try {
        korvane::Supertonic3UnicodeProcessor processor(korvane::Supertonic3UnicodeProcessor::decodeIndexer(input));
        FUZZ_CHECK(processor.indexer().size() <= 0x110000);
        const auto encoded = processor.encode({"Hello, \u4E16\u754C!", std::string(input)}, {"en", "ko"});
        FUZZ_CHECK(encoded.ids.size() == 2 && encoded.mask.size() == 2);
        for (std::size_t i = 0; i < 2; ++i) FUZZ_CHECK(encoded.ids[i].size() == 128 && encoded.mask[i].size() == 128);
    } catch (const platform::Error& error) {
        fuzzsupport::expected(error);
    }
    return 0;
}
