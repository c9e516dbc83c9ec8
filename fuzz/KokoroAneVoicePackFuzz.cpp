// Links: korvane
// A Kokoro voice file (510 rows of 256 little-endian floats), then the style rows of lengths in
// and beyond the table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "korvane/tts/kokoro/KokoroAneVoicePack.h"
#include "platform/sys/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::KokoroAneVoicePack;
    try {
        const auto pack = KokoroAneVoicePack::fromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
        std::int64_t fromData = 0;
        std::memcpy(&fromData, data, sizeof fromData);
        for (std::int64_t length : {std::numeric_limits<std::int64_t>::min(), std::int64_t{0}, std::int64_t{1}, std::int64_t{510},
                                    std::numeric_limits<std::int64_t>::max(), fromData}) {
            const auto style = pack.slice(length);
            if (style.styleS.size() != KokoroAneVoicePack::styleLength || style.styleTimbre.size() != KokoroAneVoicePack::styleLength)
                __builtin_trap();
        }
    } catch (const platform::Error&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    }
    return 0;
}
