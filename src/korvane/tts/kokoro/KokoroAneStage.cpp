#include "korvane/tts/kokoro/KokoroAneStage.h"

#include <array>

#include "korvane/ModelNames.h"

namespace korvane {

namespace {

struct StageRow {
    KokoroAneStage stage;
    std::string_view rawValue;
    std::string_view bundleName;
};

namespace Names = ModelNames::KokoroAne;

constexpr std::array<StageRow, 7> rows{{
    {KokoroAneStage::albert, "albert", Names::albert},
    {KokoroAneStage::postAlbert, "postAlbert", Names::postAlbert},
    {KokoroAneStage::alignment, "alignment", Names::alignment},
    {KokoroAneStage::prosody, "prosody", Names::prosody},
    {KokoroAneStage::noise, "noise", Names::noise},
    {KokoroAneStage::vocoder, "vocoder", Names::vocoder},
    {KokoroAneStage::tail, "tail", Names::tail},
}};

constexpr std::array<KokoroAneStage, rows.size()> allCases = [] {
    std::array<KokoroAneStage, rows.size()> cases{};
    for (std::size_t i = 0; i < rows.size(); ++i) cases[i] = rows[i].stage;
    return cases;
}();

const StageRow& row(KokoroAneStage stage) {
    return rows[static_cast<std::size_t>(stage)];
}

}  // namespace

std::string_view rawValue(KokoroAneStage stage) {
    return row(stage).rawValue;
}

std::optional<KokoroAneStage> kokoroAneStageFromRawValue(std::string_view rawValue) {
    for (const auto& entry : rows)
        if (entry.rawValue == rawValue) return entry.stage;
    return std::nullopt;
}

std::span<const KokoroAneStage> allKokoroAneStages() {
    return allCases;
}

std::string_view bundleName(KokoroAneStage stage) {
    return row(stage).bundleName;
}

}  // namespace korvane
