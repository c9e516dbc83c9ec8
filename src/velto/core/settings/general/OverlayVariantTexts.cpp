#include "velto/core/settings/general/OverlayVariantTexts.h"

namespace velto {

namespace {

struct Texts {
    std::string_view title;
    std::string_view description;
};

Texts texts(OverlayVariant variant) {
    switch (variant) {
        case OverlayVariant::pill:
            return {"Pill", "Capsule near the cursor with a coral pulse, RMS waveform, and live partial transcript."};
        case OverlayVariant::orb:
            return {"Orb", "Floating gradient sphere with a halo that breathes with your voice. Sits at the top-right."};
        case OverlayVariant::transcriptBar:
            return {"Transcript bar", "Wide bar near the bottom of the screen - large live transcript, like captions under a video."};
        case OverlayVariant::menuBarSwap:
            return {"Menu-bar swap", "No floating panel. The tray icon itself reacts to recording state and level."};
        case OverlayVariant::statusHud:
            return {"Status HUD", "Slim HUD across the top with time, engine, duration, and a level meter."};
        case OverlayVariant::inlineGhost:
            return {"Inline ghost",
                    "Faded preview text near the focused text field - uses the accessibility caret position when available."};
        case OverlayVariant::floatingPill:
            return {"Floating pill", "Slim bottom-center pill with a live sine waveform, duration counter, and partial preview."};
        case OverlayVariant::sonicOrb:
            return {"Sonic orb", "Small bottom-right circle with concentric soundwave rings that breathe with your voice."};
        case OverlayVariant::cornerHud:
            return {"Corner HUD", "Compact top-right panel - dictation label, pulsing dot, timer, and speech preview."};
    }
    return texts(OverlayVariant::pill);
}

}  // namespace

std::string_view variantTitle(OverlayVariant variant) {
    return texts(variant).title;
}

std::string_view variantDescription(OverlayVariant variant) {
    return texts(variant).description;
}

}  // namespace velto
