#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoBadgeLayout.h"
#include "velto/core/kit/VeltoButtonLayout.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// The label, symbol, kind and size of a pane button.
struct PaneButtonSpec {
    const char* title;
    const char* symbol;
    VeltoBtnKind kind;
    VeltoBtnSize size;
};

// The general pane: a header over one scrolling column of titled cards (the
// General card, the indicator card, the Text injection card, the permissions
// card) and the footer. Cards are made of rows separated by dividers.
struct GeneralPaneLayout {
    static constexpr const char* eyebrow = "Preferences";
    static constexpr const char* title = "Settings";
    static constexpr const char* subtitle =
        "General behavior, on-screen indicator, permissions, and version info. Per-feature settings live inside each section.";

    // The column: padded on every side, never wider than this, at the leading edge.
    static constexpr double columnMaxWidth = 880;
    static constexpr double columnInset = PaneMetrics::gutter;
    static constexpr double sectionSpacing = PaneMetrics::sectionSpacing;

    // A section: its caption over its card (a VeltoCard without padding).
    static constexpr double sectionLabelSpacing = 10;

    // A row: title and subtitle at the left, the control at the right.
    static constexpr double rowSpacing = 16;
    static constexpr double rowInsetHorizontal = 14, rowInsetVertical = 13;
    static constexpr double rowTextSpacing = 3;
    static constexpr TextRole rowTitleRole{.size = 13};
    static constexpr Rgba rowTitleColor = VeltoStyle::fg0;
    static constexpr TextRole rowSubtitleRole{.size = 11.5, .lineSpacing = 1};
    static constexpr Rgba rowSubtitleColor = VeltoStyle::fg2;

    static constexpr double dividerHeight = PaneMetrics::hairline;
    static constexpr Rgba dividerColor = VeltoStyle::line1;

    // General card.
    static constexpr const char* generalSection = "General";
    static constexpr const char* launchAtLoginTitle = "Launch at login";
    static constexpr const char* launchAtLoginSubtitle = "Start Ravik in the system tray when you sign in.";
    static constexpr const char* menuBarOnlyTitle = "Tray only (no taskbar entry)";
    static constexpr const char* menuBarOnlySubtitle =
        "Ravik has no main window - it lives in the system tray and stays out of the taskbar and the window switcher.";
    static constexpr const char* alwaysOn = "Always on";
    static constexpr VeltoBadgeTone alwaysOnTone = VeltoBadgeTone::ok;
    static constexpr const char* reopenOnboardingTitle = "Re-open onboarding";
    static constexpr const char* reopenOnboardingSubtitle = "Walks through microphone, accessibility, and input monitoring grants again.";
    static constexpr PaneButtonSpec openOnboardingButton{"Open", "arrow.right", VeltoBtnKind::secondary, VeltoBtnSize::sm};

    // Text injection card: information only.
    static constexpr const char* injectionSection = "Text injection";
    static constexpr const char* primaryMethodTitle = "Primary method";
    static constexpr const char* primaryMethodSubtitle =
        "Clipboard + Ctrl+V keystroke through XTest. Universal fallback that works in any app accepting paste.";
    static constexpr const char* clipboardPaste = "Clipboard paste";
    static constexpr VeltoBadgeTone clipboardPasteTone = VeltoBadgeTone::sonic;
    static constexpr const char* popupFallbackTitle = "Popup fallback";
    static constexpr const char* popupFallbackSubtitle =
        "The active window gets the transcript, text field or not. Ravik shows it in a floating panel instead, so you can copy it "
        "manually, when accessibility is off, when no window of another app is active, or when the file manager or the desktop is "
        "active and no text field has the focus.";

    static constexpr const char* indicatorSection = "On-screen indicator";
    static constexpr const char* permissionsSection = "System permissions";

    // Footer.
    static constexpr double footerInsetHorizontal = 4;
    static constexpr TextRole versionRole{.size = 10, .design = FontDesign::monospaced};
    static constexpr Rgba versionColor = VeltoStyle::fg3;
    static constexpr const char* fallbackShortVersion = "0.0.0";
    static constexpr const char* fallbackBuild = "0";
    static constexpr PaneButtonSpec revealButton{"Show program file", "folder", VeltoBtnKind::ghost, VeltoBtnSize::sm};
    static constexpr PaneButtonSpec resetButton{"Reset all preferences", "trash", VeltoBtnKind::ghost, VeltoBtnSize::sm};

    // "Ravik 1.4 · build 27 · <system>", with the fallbacks for what is missing.
    static std::string versionString(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build,
                                     std::string_view system);
};

}  // namespace velto
