#include "korvane/tts/magpie/MagpieSpeaker.h"

#include <array>

namespace korvane {

namespace {

constexpr std::array<MagpieSpeaker, 5> cases = {MagpieSpeaker::john, MagpieSpeaker::sofia, MagpieSpeaker::aria, MagpieSpeaker::jason,
                                                MagpieSpeaker::leo};
constexpr std::array<std::string_view, 5> displayNames = {"John", "Sofia", "Aria", "Jason", "Leo"};

}  // namespace

std::optional<MagpieSpeaker> magpieSpeakerFromRawValue(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue >= static_cast<std::int64_t>(cases.size())) return std::nullopt;
    return cases[static_cast<std::size_t>(rawValue)];
}

std::span<const MagpieSpeaker> allMagpieSpeakers() {
    return cases;
}

std::string_view displayName(MagpieSpeaker speaker) {
    return displayNames[static_cast<std::size_t>(speaker)];
}

}  // namespace korvane
