#include "velto/ui/indicators/OverlayPresenterFactory.h"

#include "velto/core/MenuBarControlling.h"
#include "velto/core/menubar/OverlayMenuBarSwap.h"
#include "velto/ui/indicators/OverlayCornerHUD.h"
#include "velto/ui/indicators/OverlayFloatingPill.h"
#include "velto/ui/indicators/OverlayInlineGhost.h"
#include "velto/ui/indicators/OverlayOrb.h"
#include "velto/ui/indicators/OverlayPill.h"
#include "velto/ui/indicators/OverlaySonicOrb.h"
#include "velto/ui/indicators/OverlayStatusHUD.h"
#include "velto/ui/indicators/OverlayTranscriptBar.h"

namespace velto {

std::unique_ptr<OverlayPresenting> makeOverlayPresenter(OverlayVariant variant, std::shared_ptr<MenuBarControlling> menuBar,
                                                        const IndicatorContext& context) {
    switch (variant) {
        case OverlayVariant::pill:
            return std::make_unique<OverlayPill>(context);
        case OverlayVariant::orb:
            return std::make_unique<OverlayOrb>(context);
        case OverlayVariant::transcriptBar:
            return std::make_unique<OverlayTranscriptBar>(context);
        case OverlayVariant::menuBarSwap:
            if (menuBar) return std::make_unique<OverlayMenuBarSwap>(std::move(menuBar));
            return std::make_unique<OverlayPill>(context);
        case OverlayVariant::statusHud:
            return std::make_unique<OverlayStatusHUD>(context);
        case OverlayVariant::inlineGhost:
            return std::make_unique<OverlayInlineGhost>(context);
        case OverlayVariant::floatingPill:
            return std::make_unique<OverlayFloatingPill>(context);
        case OverlayVariant::sonicOrb:
            return std::make_unique<OverlaySonicOrb>(context);
        case OverlayVariant::cornerHud:
            return std::make_unique<OverlayCornerHUD>(context);
    }
    return std::make_unique<OverlayPill>(context);
}

RecordingOverlay::PresenterFactory overlayPresenterFactory(IndicatorContext context) {
    return [context](OverlayVariant variant, std::shared_ptr<MenuBarControlling> menuBar) {
        return makeOverlayPresenter(variant, std::move(menuBar), context);
    };
}

}  // namespace velto
