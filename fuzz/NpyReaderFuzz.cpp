// Links: korvane
// The bytes of one ".npy" file.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/shared/NpyReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace NpyReader = korvane::NpyReader;
    try {
        const auto array = NpyReader::parse(fuzzsupport::text(data, size), "fuzz.npy");
        // The header's shape accounts for every payload byte.
        std::uint64_t count = 1;
        for (const auto dimension : array.shape) {
            FUZZ_CHECK(dimension >= 0);
            count *= static_cast<std::uint64_t>(dimension);
        }
        FUZZ_CHECK(!array.shape.empty());
        FUZZ_CHECK(array.count() == count);
        FUZZ_CHECK(array.count() * NpyReader::bytesPerElement(array.dtype) < size);
        array.assertShape(array.shape, "same");
        try {
            auto other = array.shape;
            other.push_back(1);
            array.assertShape(other, "other");
            fuzzsupport::fail("a different shape passed");
        } catch (const korvane::MagpieError& error) {
            FUZZ_CHECK(error.kind() == korvane::MagpieError::Kind::invalidNpyFile);
        }
    } catch (const korvane::MagpieError& error) {
        FUZZ_CHECK(error.kind() == korvane::MagpieError::Kind::invalidNpyFile);
        fuzzsupport::expected(error);
    }
    return 0;
}
