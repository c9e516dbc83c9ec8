// Links: korvane
// The segmenter's three table files and a text to segment, separated by "\n===\n": start, trans,
// emit, text. Loaded tables must read back what they write, and the words must give the text back
// (both the text's and the emission file's as text).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinCharacters.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinJiebaHmm.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinJiebaHmmTables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::MandarinJiebaHmmTables;
    const auto parts = fuzzsupport::sections(fuzzsupport::text(data, size), "\n===\n", 4);
    std::optional<MandarinJiebaHmmTables> tables;
    try {
        tables.emplace(parts[0], parts[1], parts[2]);
    } catch (const MandarinJiebaHmmTables::LoadError& error) {
        fuzzsupport::expected(error);
        return 0;
    }
    // A scalar whose canonical form has several scalars (U+0958, say) is stored under that form,
    // which the file keeps only by its first scalar: such tables need not read back the same.
    bool singleScalarKeys = true;
    for (const auto& [character, row] : tables->emit())
        singleScalarKeys = singleScalarKeys && korvane::MandarinCharacters::singleScalar(character).has_value();
    if (singleScalarKeys) {
        const auto files = tables->encoded();
        const auto again = MandarinJiebaHmmTables(files.start, files.trans, files.emit).encoded();
        FUZZ_CHECK(again.start == files.start && again.trans == files.trans && again.emit == files.emit);
    }

    const korvane::MandarinJiebaHmm hmm(*tables);
    for (const std::string_view text : {parts[3], parts[2]}) {
        std::string joined;
        for (const auto& word : hmm.segment(text)) {
            FUZZ_CHECK(!word.empty());
            joined += word;
        }
        FUZZ_CHECK(joined == text);
    }
    return 0;
}
