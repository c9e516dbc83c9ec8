// Links: korvane
// The CTC spotting model set's "vocab.json": decimal token ids to token texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcModels.h"
#include "korvane/shared/DecodingError.h"
#include "platform/text/NumberParsing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvane::CtcModels::Vocabulary vocabulary;
    try {
        vocabulary = korvane::CtcModels::parseVocabulary(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const korvane::DecodingError&) {
        return 0;  // not JSON: the one refusal
    }
    // Every id came from a key, so the vocabulary cannot hold more entries than the text has bytes.
    if (vocabulary.size() > size) __builtin_trap();
    return 0;
}
