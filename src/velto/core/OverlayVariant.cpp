#include "velto/core/OverlayVariant.h"

#include "platform/desktop/UserDefaults.h"

namespace velto {

std::string_view rawValue(OverlayVariant variant) {
    switch (variant) {
        case OverlayVariant::pill:
            return "pill";
        case OverlayVariant::orb:
            return "orb";
        case OverlayVariant::transcriptBar:
            return "transcript-bar";
        case OverlayVariant::menuBarSwap:
            return "menu-bar-swap";
        case OverlayVariant::statusHud:
            return "status-hud";
        case OverlayVariant::inlineGhost:
            return "inline-ghost";
        case OverlayVariant::floatingPill:
            return "floating-pill";
        case OverlayVariant::sonicOrb:
            return "sonic-orb";
        case OverlayVariant::cornerHud:
            return "corner-hud";
    }
    return "pill";
}

OverlayVariant overlayVariantFromRawValue(std::string_view raw) {
    for (auto variant : allOverlayVariants)
        if (rawValue(variant) == raw) return variant;
    return OverlayVariant::pill;
}

OverlayVariant overlayVariant(const platform::desktop::UserDefaults& defaults) {
    auto stored = defaults.string(overlayVariantKey);
    return stored ? overlayVariantFromRawValue(*stored) : OverlayVariant::pill;
}

bool partialTranscriptsEnabled(const platform::desktop::UserDefaults& defaults) {
    return defaults.boolean(partialTranscriptsKey).value_or(true);
}

}  // namespace velto
