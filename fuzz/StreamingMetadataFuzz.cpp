// Links: korvane
//
// The streaming model's metadata.json comes with the downloaded model and sizes the arrays and
// loops of its pipeline. Whatever it holds, reading it gives a geometry the pipeline can size
// without overflow, or a typed error.
#include <limits>

#include "FuzzSupport.h"
#include "korvane/asr/parakeet/streaming/nemotron/NemotronStreamingConfig.h"
#include "platform/sys/Error.h"

namespace {

// Element counts the pipeline computes from the geometry; each must fit what memory can index.
std::size_t elements(const std::vector<std::int64_t>& shape) {
    std::size_t count = 1;
    for (std::int64_t size : shape) {
        FUZZ_CHECK(size > 0);
        FUZZ_CHECK(count <= std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(size));
        count *= static_cast<std::size_t>(size);
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzsupport::freshFolder("metadata") / "metadata.json";
    fuzzsupport::writeFile(file, fuzzsupport::text(data, size));
    try {
        const korvane::NemotronStreamingConfig config(file);
        FUZZ_CHECK(config.chunkSamples() > 0);
        elements(config.cacheChannelShape);
        elements(config.cacheTimeShape);
        elements({config.melFeatures, config.totalMelFrames});
        elements({config.decoderLayers, 1, config.decoderHidden});
        FUZZ_CHECK(config.preEncodeCache >= 0 && config.preEncodeCache <= config.totalMelFrames);
        FUZZ_CHECK(config.blankIdx >= 0 && config.blankIdx <= std::numeric_limits<std::int32_t>::max());
    } catch (const platform::Error& error) {
        // Not JSON, not an object, or sizes the pipeline cannot work with.
        fuzzsupport::expected(error);
    }
    return 0;
}
