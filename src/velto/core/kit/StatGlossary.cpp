#include "velto/core/kit/StatGlossary.h"

#include <array>
#include <utility>

#include "platform/text/Unicode.h"

namespace velto {

std::string StatGlossary::definition(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> texts{{
        {"WER", "Word-Error Rate - the share of words misheard. Lower is better; under ~5% is dictation-quality."},
        {"RTF",
         "Real-Time Factor - compute time \u00F7 audio duration. Under 1.0 means transcription is faster than realtime. 0.1 means "
         "100 ms of compute per second of audio."},
        {"SIZE", "On-disk model footprint. \"bundled\" means installed with the system packages, no download."},
        {"LANG", "Number of languages the engine recognizes."},
        {"COLD",
         "Cold pass - first call on a freshly-instantiated engine. Includes model load and the one-time weight packing. This is what "
         "dominates the first dictation after Ravik launches."},
        {"WARM",
         "Warm pass - the immediately-repeated call on the same audio. Steady-state speed once the model is loaded; this is what every "
         "subsequent dictation costs."},
    }};
    const std::string upper = platform::text::uppercased(key);
    for (const auto& [name, text] : texts)
        if (upper == name) return std::string(text);
    return {};
}

}  // namespace velto
