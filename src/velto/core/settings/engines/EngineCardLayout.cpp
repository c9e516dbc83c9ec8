#include "velto/core/settings/engines/EngineCardLayout.h"

namespace velto {

namespace {
using Kind = ModelStatus::Kind;
}

Fill EngineCardLayout::tileFillFor(EngineCardState state) {
    if (state == EngineCardState::available) return tileFill;
    return VeltoStyle::sonic;
}

EngineStatusLine EngineCardLayout::statusLine(EnginePreference engine, EngineCardState state, const ModelStatus& status,
                                              EnginePreference liveEngine) {
    const Rgba accent = VeltoStyle::sonicAccent;
    const std::string size = std::to_string(status.sizeMB);
    switch (state) {
        case EngineCardState::active: {
            const std::string symbol = "waveform.circle.fill";
            switch (status.kind) {
                case Kind::builtIn:
                    return {"Active \u00B7 built-in \u00B7 no download", symbol, accent, accent};
                case Kind::notDownloaded:
                    return {"Active \u00B7 model files missing!", symbol, accent, accent};
                case Kind::downloading:
                    return {"Active \u00B7 downloading\u2026", symbol, accent, accent};
                case Kind::downloaded:
                    return {"Active \u00B7 " + size + " MB on disk", symbol, accent, accent};
            }
            break;
        }
        case EngineCardState::queuedReady:
            return {"Queued \u00B7 activates on your next dictation", "clock.arrow.circlepath", accent, accent};
        case EngineCardState::downloading:
            return {"Downloading \u00B7 activates automatically when done", std::nullopt, accent, accent};
        case EngineCardState::available:
            switch (status.kind) {
                case Kind::builtIn:
                    return {"Built-in \u00B7 no download", "checkmark.seal.fill", VeltoStyle::ok, VeltoStyle::fg1};
                case Kind::notDownloaded:
                    return {"Not downloaded \u00B7 selecting will fetch in the background", "icloud.and.arrow.down", VeltoStyle::fg2,
                            VeltoStyle::fg2};
                case Kind::downloading:
                    return {"Downloading model weights\u2026", std::nullopt, accent, accent};
                case Kind::downloaded:
                    if (engine == EnginePreference::parakeetStreaming && liveEngine == EnginePreference::parakeetTdtV3)
                        return {"Downloaded \u00B7 " + size + " MB \u00B7 live partials side-car for Parakeet TDT v3", "internaldrive.fill",
                                VeltoStyle::ok, VeltoStyle::fg1};
                    return {"Downloaded \u00B7 " + size + " MB on disk", "internaldrive.fill", VeltoStyle::ok, VeltoStyle::fg1};
            }
            break;
    }
    return {};
}

EnginePrimaryAction EngineCardLayout::primaryAction(EngineCardState state) {
    switch (state) {
        case EngineCardState::active:
            return {"Active", "checkmark", VeltoBtnKind::sonic, true, false};
        case EngineCardState::queuedReady:
            return {"Queued", "clock", VeltoBtnKind::sonic, true, false};
        case EngineCardState::downloading:
            return {"Downloading\u2026", std::nullopt, VeltoBtnKind::secondary, false, false};
        case EngineCardState::available:
            return {"Set active", std::nullopt, VeltoBtnKind::secondary, true, true};
    }
    return {};
}

bool EngineCardLayout::showsHybridDownload(EnginePreference engine, EngineCardState state, const ModelStatus& status,
                                           EnginePreference liveEngine) {
    return engine == EnginePreference::parakeetStreaming && liveEngine == EnginePreference::parakeetTdtV3 &&
           state == EngineCardState::available && status.kind == Kind::notDownloaded;
}

bool EngineCardLayout::showsDelete(EnginePreference engine, const ModelStatus& status) {
    return engine != EnginePreference::appleSpeech && status.kind == Kind::downloaded;
}

std::vector<std::pair<std::string, std::string>> EngineCardLayout::stats(const EngineDescriptor& descriptor) {
    return {{"WER", descriptor.wer}, {"RTF", descriptor.rtf}, {"Size", descriptor.size}, {"Lang", descriptor.langs}};
}

}  // namespace velto
