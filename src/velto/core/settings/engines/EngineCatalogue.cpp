#include "velto/core/settings/engines/EngineCatalogue.h"

namespace velto {

namespace {

EngineBadge badge(std::string label, VeltoBadgeTone tone) {
    return {platform::sys::Uuid::random(), std::move(label), tone};
}

}  // namespace

std::vector<EngineDescriptor> engineDescriptors() {
    using Tone = VeltoBadgeTone;
    return {
        {EnginePreference::appleSpeech,
         "Apple Speech",
         "Apple",
         "Speech.framework \u00B7 on-device",
         "bundled",
         "~5.5%",
         "0.05",
         "70+",
         {badge("Default", Tone::ok), badge("Streaming partials", Tone::neutral), badge("Zero download", Tone::sonic)},
         "Apple's on-device speech recognizer. Streams live partials, zero install size, and works fully offline on every Mac. Best "
         "default "
         "for everyday dictation."},
        {EnginePreference::parakeetTdtV3,
         "Parakeet TDT v3",
         "NVIDIA \u00B7 Korvane",
         "Korvane \u00B7 CoreML \u00B7 Neural Engine",
         "\u2248 600 MB",
         "~2.5%",
         "0.003",
         "27",
         {badge("Top accuracy", Tone::sonic), badge("File-based", Tone::neutral), badge("Apache 2.0", Tone::neutral)},
         "NVIDIA's transducer model, int8-quantized via Korvane. Best WER on the Open ASR Leaderboard, ~50\u00D7 faster RTF than Whisper "
         "turbo on Apple Silicon. File-based - no live partials on its own. Pair with Parakeet Streaming for the partials side-car (hybrid "
         "mode)."},
        {EnginePreference::parakeetStreaming,
         "Parakeet Streaming",
         "NVIDIA \u00B7 Korvane",
         "Korvane \u00B7 Nemotron 0.6B \u00B7 CoreML",
         "\u2248 600 MB",
         "~3.0%",
         "0.01",
         "EN",
         {badge("Streaming partials", Tone::sonic), badge("Cache-aware", Tone::neutral), badge("Hybrid sidecar", Tone::neutral)},
         "Nemotron 0.6B with a cache-aware streaming encoder - emits live partial transcripts as you speak. Use stand-alone for partials + "
         "final, or download alongside Parakeet TDT v3 to get TDT-quality finals with Nemotron partials (hybrid mode kicks in "
         "automatically when both are on disk)."},
    };
}

std::string_view engineDisplayName(EnginePreference engine) {
    // The names of the download notice.
    return shortName(engine);
}

}  // namespace velto
