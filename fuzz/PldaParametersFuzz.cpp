// Links: korvane
// The PLDA parameters file of the offline diarizer: JSON holding base64 floats.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvane/diarizer/offline/core/OfflineDiarizerModels.h"
#include "platform/sys/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > korvane::OfflineDiarizerModels::maximumParametersFileSize) return -1;
    try {
        korvane::OfflineDiarizerModels::decodePLDAPsi(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const platform::Error&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    }
    return 0;
}
