#pragma once

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/benchmark/BenchmarkPaneModel.h"

namespace velto {

// The benchmark pane, top to bottom: header, the sample card, the run row
// once a sample exists, the error banner, the results and how to read them.
struct BenchmarkPaneLayout {
    static constexpr const char* eyebrow = "Engine Speed \u00B7 Cold + Warm";
    static constexpr const char* title = "Benchmark";
    static constexpr const char* subtitle =
        "Records a 3-second voice sample, then transcribes it with every downloaded engine. Cold is the first call on a fresh engine - "
        "includes the model load and weight packing that happen on first use. Warm is the repeated call on the same audio. RTF "
        "(real-time factor) is warm time \u00F7 audio duration; under 1.0 is faster than realtime.";

    static constexpr double contentInset = PaneMetrics::gutter, contentSpacing = 14;

    // Sample card.
    static constexpr double sampleCardPadding = 16, sampleRowSpacing = 14, sampleTextSpacing = 3;
    static constexpr double sampleIconSize = 40, sampleIconCornerRadius = 9, sampleIconBorderWidth = PaneMetrics::hairline;
    static constexpr Rgba sampleIconFill = VeltoStyle::bg3;  // the sonic gradient once a sample exists
    static constexpr Rgba sampleIconBorder = VeltoStyle::line2;
    static constexpr const char* recordingSymbol = "waveform.circle.fill";
    static constexpr const char* idleSymbol = "mic";
    static constexpr double sampleSymbolSize = 16;
    static constexpr FontWeight sampleSymbolWeight = FontWeight::medium;
    static constexpr Rgba sampleSymbolColor = VeltoStyle::fg1;
    static constexpr Rgba sampleSymbolColorWithSample = Rgba::white();
    static constexpr const char* sampleLabel = "Voice sample";
    static constexpr TextRole sampleStatusRole{.size = 12.5};
    static Rgba sampleStatusColor(const BenchmarkPaneModel& model) {
        if (model.phase().isRecording()) return VeltoStyle::live;
        return model.sampleURL() ? VeltoStyle::fg1 : VeltoStyle::fg2;
    }
    static constexpr const char* sampleButtonSymbol = "mic.fill";

    // Run row.
    static constexpr const char* runButtonSymbol = "play.fill";

    // Error banner.
    static constexpr double errorPadding = 14, errorSpacing = 10, errorTextSpacing = 4, errorCornerRadius = 9,
                            errorBorderWidth = PaneMetrics::hairline;
    static constexpr const char* errorSymbol = "exclamationmark.triangle.fill";
    static constexpr double errorSymbolSize = 13;
    static constexpr Rgba errorSymbolColor = VeltoStyle::warn;
    static constexpr const char* errorTitle = "Benchmark error";
    static constexpr TextRole errorTitleRole{.size = 12, .weight = FontWeight::semibold};
    static constexpr Rgba errorTitleColor = VeltoStyle::fg0;
    static constexpr TextRole errorMessageRole{.size = 11.5};
    static constexpr Rgba errorMessageColor = VeltoStyle::fg1;
    static constexpr const char* errorCloseSymbol = "xmark.circle.fill";
    static constexpr double errorCloseSize = 14;
    static constexpr Rgba errorCloseColor = VeltoStyle::fg3;
    static constexpr Rgba errorFill = VeltoStyle::warn.opacity(0.1);
    static constexpr Rgba errorBorder = VeltoStyle::warn.opacity(0.35);

    // Results.
    static constexpr const char* resultsLabel = "Per-engine results";
    static constexpr double resultsSpacing = 10, resultRowsSpacing = 8;

    // Interpretation card.
    static constexpr double noteInset = 14, noteSpacing = 8, noteHeaderSpacing = 8, noteCornerRadius = 9,
                            noteBorderWidth = PaneMetrics::hairline;
    static constexpr Rgba noteFill = Rgba::white(0.025);
    static constexpr Rgba noteBorder = VeltoStyle::line1;
    static constexpr const char* noteSymbol = "info.circle";
    static constexpr double noteSymbolSize = 12;
    static constexpr Rgba noteSymbolColor = VeltoStyle::fg2;
    static constexpr const char* noteTitle = "How to read these numbers";
    static constexpr TextRole noteTitleRole{.size = 12, .weight = FontWeight::semibold};
    static constexpr Rgba noteTitleColor = VeltoStyle::fg0;
    static constexpr const char* noteText =
        "Cold-start time is what dominates first dictation after launch - models are read off disk, weights are packed for the CPU and "
        "move into memory. Warm time is steady-state: how fast a press feels once the engine is loaded. The on-device engine "
        "keeps the cold penalty small (a small model, no download). Parakeet pays a larger cold cost on first use; after that each "
        "press costs its warm time.";
    static constexpr TextRole noteTextRole{.size = 11.5, .lineSpacing = 2};
    static constexpr Rgba noteTextColor = VeltoStyle::fg1;

    // One engine's result row.
    static constexpr double rowPadding = 14, rowSpacing = 14, rowTextSpacing = 4, rowCornerRadius = 10,
                            rowBorderWidth = PaneMetrics::hairline;
    static constexpr Rgba rowFill = VeltoStyle::bg2;
    static Rgba rowBorder(const BenchmarkPaneModel::Row::Status& status) {
        using Kind = BenchmarkPaneModel::Row::Status::Kind;
        if (status.kind == Kind::failed) return VeltoStyle::warn.opacity(0.35);
        if (status.kind == Kind::pending || status.kind == Kind::skipped) return VeltoStyle::line1;
        return VeltoStyle::sonicAccent.opacity(0.35);
    }
    static constexpr double tileSize = 32, tileCornerRadius = 8, tileBorderWidth = PaneMetrics::hairline;
    static constexpr Rgba tileFill = VeltoStyle::bg3;  // the sonic gradient while active
    static constexpr Rgba tileBorder = VeltoStyle::line2;
    static constexpr const char* tileSymbol = "cpu";
    static constexpr double tileSymbolSize = 13;
    static constexpr FontWeight tileSymbolWeight = FontWeight::medium;
    static constexpr TextRole engineNameRole{.size = 13, .weight = FontWeight::medium};
    static constexpr Rgba engineNameColor = VeltoStyle::fg0;
    static constexpr double statusSpacing = 6;
    static constexpr TextRole statusTextRole{.size = 11.5};
    struct StatusLook {
        const char* symbol;  // nothing: the spinner
        Rgba symbolColor;
        Rgba textColor;
    };
    static StatusLook statusLook(const BenchmarkPaneModel::Row::Status& status) {
        using Kind = BenchmarkPaneModel::Row::Status::Kind;
        switch (status.kind) {
            case Kind::pending:
                return {"circle", VeltoStyle::fg3, VeltoStyle::fg2};
            case Kind::skipped:
                return {"icloud.and.arrow.down", VeltoStyle::fg3, VeltoStyle::fg2};
            case Kind::runningCold:
            case Kind::runningWarm:
                return {nullptr, VeltoStyle::sonicAccent, VeltoStyle::sonicAccent};
            case Kind::done:
                return {"checkmark.circle.fill", VeltoStyle::ok, VeltoStyle::fg1};
            case Kind::failed:
                break;
        }
        return {"exclamationmark.triangle.fill", VeltoStyle::warn, VeltoStyle::warn};
    }
    static constexpr TextRole transcriptRole{.size = 11, .design = FontDesign::monospaced};
    static constexpr Rgba transcriptColor = VeltoStyle::fg2;
    static constexpr std::size_t transcriptLines = 2;
    static constexpr double transcriptExtraTop = 2;
    static constexpr double timingSpacing = 14, cellSpacing = 1;
    static constexpr TextRole cellLabelRole{.size = 9, .weight = FontWeight::semibold, .tracking = 0.5};
    static constexpr Rgba cellLabelColor = VeltoStyle::fg3;
    static constexpr TextRole cellValueRole{.size = 11.5, .weight = FontWeight::medium, .design = FontDesign::monospaced};
    static constexpr Rgba cellValueColor = VeltoStyle::fg0;
};

}  // namespace velto
