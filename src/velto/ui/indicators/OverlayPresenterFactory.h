#pragma once

#include <memory>

#include "velto/core/OverlayPresenting.h"
#include "velto/core/OverlayVariant.h"
#include "velto/core/RecordingOverlay.h"
#include "velto/core/indicators/IndicatorContext.h"

namespace velto {

class MenuBarControlling;

// A new look of the variant with a new state, hidden, without a panel. The
// menu-bar look needs the menu bar (the driver passes the pill's variant
// without one). One case per variant in the source.
std::unique_ptr<OverlayPresenting> makeOverlayPresenter(OverlayVariant variant, std::shared_ptr<MenuBarControlling> menuBar,
                                                        const IndicatorContext& context);

// The factory for RecordingOverlay and the developer pane; it keeps the context.
RecordingOverlay::PresenterFactory overlayPresenterFactory(IndicatorContext context);

}  // namespace velto
