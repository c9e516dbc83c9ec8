#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velto/core/settings/benchmark/BenchmarkPaneModel.h"

namespace velto {

// What one engine's line of benchmark results shows.
struct ResultRowLayout {
    using Row = BenchmarkPaneModel::Row;

    struct TimingCell {
        std::string label;
        std::string value;
        std::string tooltip;
        bool operator==(const TimingCell&) const = default;
    };

    static std::string engineName(EnginePreference engine);
    // Running and finished rows draw the gradient tile and the accent border.
    static bool isActive(const Row& row);
    static std::string statusText(const Row::Status& status);
    // The cold pass's transcript in typographic quotes; nothing when empty.
    static std::optional<std::string> transcriptLine(const Row& row);
    // COLD alone until the warm pass has its time; RTF only for a sample of
    // some length.
    static std::vector<TimingCell> timingCells(const Row& row, double sampleDuration);
};

}  // namespace velto
