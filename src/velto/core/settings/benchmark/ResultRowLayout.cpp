#include "velto/core/settings/benchmark/ResultRowLayout.h"

#include <cstdio>

#include "velto/core/kit/StatGlossary.h"

namespace velto {

namespace {

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

ResultRowLayout::TimingCell cell(const char* label, std::string value) {
    return {label, std::move(value), StatGlossary::definition(label)};
}

}  // namespace

std::string ResultRowLayout::engineName(EnginePreference engine) {
    switch (engine) {
        case EnginePreference::appleSpeech:
            return "On-device (PocketSphinx)";
        case EnginePreference::parakeetTdtV3:
            return "Parakeet TDT v3";
        case EnginePreference::parakeetStreaming:
            return "Parakeet Streaming";
    }
    return {};
}

bool ResultRowLayout::isActive(const Row& row) {
    using Kind = Row::Status::Kind;
    return row.status.kind == Kind::runningCold || row.status.kind == Kind::runningWarm || row.status.kind == Kind::done;
}

std::string ResultRowLayout::statusText(const Row::Status& status) {
    using Kind = Row::Status::Kind;
    switch (status.kind) {
        case Kind::pending:
            return "Ready to benchmark";
        case Kind::runningCold:
            return "Cold pass - loading model and transcribing…";
        case Kind::runningWarm:
            return "Warm pass - re-transcribing same audio…";
        case Kind::done:
            return "Done";
        case Kind::skipped:
        case Kind::failed:
            return status.text;
    }
    return {};
}

std::optional<std::string> ResultRowLayout::transcriptLine(const Row& row) {
    if (!row.text || row.text->empty()) return std::nullopt;
    return "“" + *row.text + "”";
}

std::vector<ResultRowLayout::TimingCell> ResultRowLayout::timingCells(const Row& row, double sampleDuration) {
    std::vector<TimingCell> cells;
    if (!row.coldTime) return cells;
    cells.push_back(cell("COLD", formatted("%.2f s", *row.coldTime)));
    if (!row.warmTime) return cells;
    cells.push_back(cell("WARM", formatted("%.2f s", *row.warmTime)));
    if (sampleDuration > 0) cells.push_back(cell("RTF", formatted("%.3f", *row.warmTime / sampleDuration)));
    return cells;
}

}  // namespace velto
