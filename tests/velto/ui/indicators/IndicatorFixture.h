#pragma once

// What the indicator tests build their looks with: timers, animations and the
// wall clock all on one manual scheduler, the harness's two screens, and a
// compositor that a test may switch off.

#include <QCoreApplication>
#include <chrono>
#include <optional>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/velto/FakeScreens.h"
#include "velto/core/indicators/IndicatorContext.h"
#include "velto/core/kit/Animator.h"
#include "velto/ui/indicators/OverlayCornerHUD.h"
#include "velto/ui/indicators/OverlayFloatingPill.h"
#include "velto/ui/indicators/OverlayInlineGhost.h"
#include "velto/ui/indicators/OverlayOrb.h"
#include "velto/ui/indicators/OverlayPill.h"
#include "velto/ui/indicators/OverlaySonicOrb.h"
#include "velto/ui/indicators/OverlayStatusHUD.h"
#include "velto/ui/indicators/OverlayTranscriptBar.h"

namespace testsupport {

struct IndicatorFixture {
    // 2024-05-01 10:00:00 UTC when the test starts.
    static constexpr std::chrono::system_clock::time_point start{std::chrono::seconds(1714557600)};

    ManualTimerScheduler timers;
    FakeScreens screens = FakeScreens::standard();
    std::chrono::system_clock::time_point epoch = start;
    bool compositing = true;
    platform::desktop::InMemoryUserDefaults defaults;
    // Where the caret is; nothing: none found.
    std::optional<velto::Point> caret;
    int caretQueries = 0;
    velto::IndicatorContext context{timers,
                                    velto::Animator(timers, timers.monotonicClock()),
                                    [this] { return now(); },
                                    screens,
                                    [this] { return compositing; },
                                    defaults,
                                    [this] {
                                        ++caretQueries;
                                        return caret;
                                    }};

    std::chrono::system_clock::time_point now() const { return epoch + timers.now(); }
    // Lets panels follow their views' new ideal sizes.
    static void deliverLayoutRequests() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }
};

// The panel of a look, once shown; none for the menu-bar look.
inline velto::OverlayPanel* panelOf(velto::OverlayPresenting& look) {
    if (auto* pill = dynamic_cast<velto::OverlayPill*>(&look)) return pill->panel();
    if (auto* orb = dynamic_cast<velto::OverlayOrb*>(&look)) return orb->panel();
    if (auto* bar = dynamic_cast<velto::OverlayTranscriptBar*>(&look)) return bar->panel();
    if (auto* hud = dynamic_cast<velto::OverlayStatusHUD*>(&look)) return hud->panel();
    if (auto* ghost = dynamic_cast<velto::OverlayInlineGhost*>(&look)) return ghost->panel();
    if (auto* pill = dynamic_cast<velto::OverlayFloatingPill*>(&look)) return pill->panel();
    if (auto* orb = dynamic_cast<velto::OverlaySonicOrb*>(&look)) return orb->panel();
    if (auto* hud = dynamic_cast<velto::OverlayCornerHUD*>(&look)) return hud->panel();
    return nullptr;
}

}  // namespace testsupport
