#include "korvane/tts/kokoro/KokoroAneVariant.h"

#include <array>

#include "korvane/tts/kokoro/KokoroAneConstants.h"

namespace korvane {

namespace {

struct VariantRow {
    KokoroAneVariant variant;
    std::string_view rawValue;
    Repo repo;
    std::string_view defaultVoice;
    bool useVoicesSubdir;
};

constexpr std::array<VariantRow, 2> rows{{
    {KokoroAneVariant::english, "english", Repo::kokoroAne, KokoroAneConstants::defaultVoice, false},
    {KokoroAneVariant::mandarin, "mandarin", Repo::kokoroAneZh, KokoroAneConstants::defaultVoiceMandarin, true},
}};

constexpr std::array<KokoroAneVariant, rows.size()> allCases{KokoroAneVariant::english, KokoroAneVariant::mandarin};

const VariantRow& row(KokoroAneVariant variant) {
    return rows[static_cast<std::size_t>(variant)];
}

}  // namespace

std::string_view rawValue(KokoroAneVariant variant) {
    return row(variant).rawValue;
}

std::optional<KokoroAneVariant> kokoroAneVariantFromRawValue(std::string_view rawValue) {
    for (const auto& entry : rows)
        if (entry.rawValue == rawValue) return entry.variant;
    return std::nullopt;
}

std::span<const KokoroAneVariant> allKokoroAneVariants() {
    return allCases;
}

Repo repo(KokoroAneVariant variant) {
    return row(variant).repo;
}

std::string_view defaultVoice(KokoroAneVariant variant) {
    return row(variant).defaultVoice;
}

bool useVoicesSubdir(KokoroAneVariant variant) {
    return row(variant).useVoicesSubdir;
}

}  // namespace korvane
