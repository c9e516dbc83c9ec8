// Links: korvane
// A Magpie "constants" folder: constants.json, tokenizer_metadata.json, the ".npy" bytes written
// for every speaker and the ".npy" bytes written for every audio codebook, separated by "\n--\n".
// A section that is exactly "-" leaves its file out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/assets/MagpieConstantsLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace Files = korvane::MagpieConstants::Files;
    const auto parts = fuzzsupport::sections(fuzzsupport::text(data, size), "\n--\n", 4);
    const auto folder = fuzzsupport::freshFolder("constants");
    const auto write = [&](const std::string& name, std::string_view bytes) {
        if (bytes != "-") fuzzsupport::writeFile(folder / name, bytes);
    };
    write(std::string(Files::constantsJson), parts[0]);
    write(std::string(Files::tokenizerMetadataJson), parts[1]);
    for (int i = 0; i < 5; ++i) write(Files::speakerEmbedding(i), parts[2]);
    for (int c = 0; c < 10; ++c) write(Files::audioEmbedding(c), parts[3]);

    (void)korvane::MagpieConstantsLoader::loadTextEosId(folder);  // never fails
    try {
        const auto bundle = korvane::MagpieConstantsLoader::load(folder);
        const auto& c = bundle.config;
        FUZZ_CHECK(c.numDecoderLayers >= 0 && c.numDecoderLayers <= 12);
        FUZZ_CHECK(c.numCodebooks >= 0 && c.numCodebooks <= 10);
        FUZZ_CHECK(c.audioBosId >= 0 && c.audioBosId < c.numCodesPerCodebook);
        FUZZ_CHECK(c.audioEosId >= 0 && c.audioEosId < c.numCodesPerCodebook);
        FUZZ_CHECK(bundle.speakerEmbeddings.size() == 5);
        for (const auto& speaker : bundle.speakerEmbeddings)
            FUZZ_CHECK(speaker.size() == static_cast<std::size_t>(c.speakerContextLength * c.dModel));
        FUZZ_CHECK(bundle.audioEmbeddings.size() == static_cast<std::size_t>(c.numCodebooks));
        for (const auto& table : bundle.audioEmbeddings)
            FUZZ_CHECK(table.size() == static_cast<std::size_t>(c.numCodesPerCodebook * c.dModel));
    } catch (const korvane::MagpieError& error) {
        fuzzsupport::expected(error);
    }
    return 0;
}
