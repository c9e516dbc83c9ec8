// Links: korvane
// "POLYPHONIC_CHARS.txt": label ids are positions in the sorted readings, and every character's
// candidates name labels that exist.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "FuzzSupport.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinPolyphoneCatalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::MandarinPolyphoneCatalog;
    std::optional<MandarinPolyphoneCatalog> catalog;
    try {
        catalog.emplace(fuzzsupport::text(data, size));
    } catch (const MandarinPolyphoneCatalog::LoadError& error) {
        fuzzsupport::expected(error);
        return 0;
    }
    const auto& labels = catalog->labels();
    for (std::size_t k = 1; k < labels.size(); ++k) FUZZ_CHECK(labels[k - 1] < labels[k]);
    FUZZ_CHECK(catalog->chars().size() == catalog->charIndex().size());
    FUZZ_CHECK(catalog->chars().size() == catalog->candidatesByChar().size());
    for (const auto& character : catalog->chars()) {
        const auto ids = catalog->candidates(character);
        FUZZ_CHECK(ids && !ids->empty());
        for (const auto id : *ids) FUZZ_CHECK(catalog->bopomofoDigitForm(id).has_value());
    }
    FUZZ_CHECK(!catalog->bopomofo(static_cast<std::int64_t>(labels.size())));
    return 0;
}
