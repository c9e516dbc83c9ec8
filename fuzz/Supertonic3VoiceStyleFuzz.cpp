// Links: korvane
// A Supertonic-3 voice style file, read from disk as synthesis reads it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "korvane/tts/supertonic3/Supertonic3VoiceStyle.h"
#include "platform/sys/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzsupport::freshFolder("style") / "voice.v1.json";
    fuzzsupport::writeFile(file, fuzzsupport::text(data, size));
    try {
        const auto style = korvane::Supertonic3VoiceStyle::load(file);
        FUZZ_CHECK(style.name == "voice.v1");
        FUZZ_CHECK((style.ttlDims == std::vector<std::int64_t>{1, 50, 256}));
        FUZZ_CHECK((style.dpDims == std::vector<std::int64_t>{1, 8, 16}));
        FUZZ_CHECK(style.ttlValues.size() + style.dpValues.size() <= size);
    } catch (const platform::Error& error) {
        fuzzsupport::expected(error);
    }
    return 0;
}
