// Links: korvane
// The diarizer's stage timings as a keyed JSON record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvane/diarizer/core/DiarizerTypes.h"
#include "platform/sys/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto timings = korvane::PipelineTimings::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
        // What was read must be usable and written back the same way.
        (void)timings.stagePercentages();
        (void)timings.bottleneckStage();
        const auto again = korvane::PipelineTimings::fromJSON(timings.toJSON());
        (void)again;
    } catch (const platform::Error&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    }
    return 0;
}
