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
         "On-device (PocketSphinx)",
         "CMU Sphinx",
         "pocketsphinx \u00B7 on-device \u00B7 CPU",
         "bundled",
         "~2.2%",
         "0.21",
         "EN (US)",
         {badge("Default", Tone::ok), badge("Streaming partials", Tone::neutral), badge("Zero download", Tone::sonic)},
         "PocketSphinx with its small US English model, installed with the system packages. Streams live partials, needs no download "
         "and works fully offline. Fine for short everyday dictation in US English; the Parakeet engines cover many more languages."},
        {EnginePreference::parakeetTdtV3,
         "Parakeet TDT v3",
         "NVIDIA \u00B7 Korvane",
         "Korvane \u00B7 own runtime \u00B7 CPU",
         "\u2248 600 MB",
         "~2.5%",
         "0.003",
         "27",
         {badge("Top accuracy", Tone::sonic), badge("File-based", Tone::neutral), badge("Apache 2.0", Tone::neutral)},
         "NVIDIA's transducer model, int8-quantized via Korvane and run on the CPU by the project's own runtime. Best WER on the Open "
         "ASR Leaderboard. File-based - no live partials on its own. Pair with Parakeet Streaming for the partials side-car (hybrid "
         "mode)."},
        {EnginePreference::parakeetStreaming,
         "Parakeet Streaming",
         "NVIDIA \u00B7 Korvane",
         "Korvane \u00B7 Nemotron 0.6B \u00B7 CPU",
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
