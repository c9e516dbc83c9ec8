#pragma once

#include <array>
#include <string_view>

namespace platform::desktop {
class UserDefaults;
}

namespace velto {

// The looks of the recording indicator.
enum class OverlayVariant { pill, orb, transcriptBar, menuBarSwap, statusHud, inlineGhost, floatingPill, sonicOrb, cornerHud };

inline constexpr std::array<OverlayVariant, 9> allOverlayVariants{
    OverlayVariant::pill,         OverlayVariant::orb,       OverlayVariant::transcriptBar,
    OverlayVariant::menuBarSwap,  OverlayVariant::statusHud, OverlayVariant::inlineGhost,
    OverlayVariant::floatingPill, OverlayVariant::sonicOrb,  OverlayVariant::cornerHud};

std::string_view rawValue(OverlayVariant variant);
// Any name that is not one of the raw values reads as the pill.
OverlayVariant overlayVariantFromRawValue(std::string_view raw);

inline constexpr const char* overlayVariantKey = "indicator.overlayVariant.v1";
inline constexpr const char* partialTranscriptsKey = "indicator.partialTranscripts";

// The stored variant; the pill when missing or unknown.
OverlayVariant overlayVariant(const platform::desktop::UserDefaults& defaults);
// Whether live partial texts are wanted; true unless a Boolean false is stored.
bool partialTranscriptsEnabled(const platform::desktop::UserDefaults& defaults);

}  // namespace velto
