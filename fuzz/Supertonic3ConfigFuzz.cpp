// Links: korvane
// A Supertonic-3 tts.json. What decodes holds numbers synthesis can divide by and allocate a
// bounded latent from, and encodes to itself.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "korvane/tts/supertonic3/Supertonic3Config.h"
#include "platform/sys/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto config = korvane::Supertonic3Config::decode(fuzzsupport::text(data, size));
        FUZZ_CHECK(config.ae.sampleRate > 0 && config.ae.sampleRate <= 384000);
        FUZZ_CHECK(config.ae.baseChunkSize > 0 && config.ttl.chunkCompressFactor > 0 && config.ttl.latentDim > 0);
        FUZZ_CHECK(config.ae.baseChunkSize * config.ttl.chunkCompressFactor <= (std::int64_t{1} << 20));
        FUZZ_CHECK(config.ttl.latentDim * config.ttl.chunkCompressFactor <= (std::int64_t{1} << 20));
        // Ten minutes of latent stay bounded: at most 2^15 values per second.
        const std::int64_t chunk = config.ae.baseChunkSize * config.ttl.chunkCompressFactor;
        FUZZ_CHECK(config.ttl.latentDim * config.ttl.chunkCompressFactor * ((config.ae.sampleRate + chunk - 1) / chunk) <=
                   (std::int64_t{1} << 15));
        FUZZ_CHECK(korvane::Supertonic3Config::decode(config.encode()) == config);
    } catch (const platform::Error& error) {
        fuzzsupport::expected(error);
    }
    return 0;
}
