#pragma once

#include <array>

#include "platform/desktop/MicrophoneAccess.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoBadgeLayout.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/general/GeneralPaneLayout.h"

namespace velto {

// The four privacy grants, top to bottom.
enum class PermissionKind { microphone, accessibility, inputMonitoring, speechRecognition };

// The general pane's "System permissions" card: one row per grant with its
// badge and an "Open" button that stays clickable (only dimmed) once granted.
struct PermissionsCardLayout {
    static constexpr std::array<PermissionKind, 4> rows{PermissionKind::microphone, PermissionKind::accessibility,
                                                        PermissionKind::inputMonitoring, PermissionKind::speechRecognition};
    static const char* title(PermissionKind kind);

    static constexpr double rowSpacing = 16;
    static constexpr double rowInsetHorizontal = 14, rowInsetVertical = 12;
    static constexpr TextRole titleRole = GeneralPaneLayout::rowTitleRole;
    static constexpr Rgba titleColor = VeltoStyle::fg0;

    struct Badge {
        const char* label;
        VeltoBadgeTone tone;
        bool operator==(const Badge&) const = default;
    };
    static constexpr Badge granted{"Granted", VeltoBadgeTone::ok};
    static constexpr Badge notGranted{"Not granted", VeltoBadgeTone::warn};
    // The microphone's, when its reading could not ask the sound server.
    static constexpr Badge notRunning{"Not running", VeltoBadgeTone::warn};
    static constexpr Badge notAnswering{"Not answering", VeltoBadgeTone::warn};
    static Badge badge(bool isGranted) { return isGranted ? granted : notGranted; }
    static Badge microphoneBadge(bool isGranted, platform::desktop::MicrophoneAccess access) {
        if (access == platform::desktop::MicrophoneAccess::serverNotRunning) return notRunning;
        if (access == platform::desktop::MicrophoneAccess::serverNotAnswering) return notAnswering;
        return badge(isGranted);
    }

    // Under the microphone's title while the sound server cannot be asked:
    // what is wrong and what helps.
    static constexpr TextRole noteRole = GeneralPaneLayout::rowSubtitleRole;
    static constexpr Rgba noteColor = GeneralPaneLayout::rowSubtitleColor;
    static constexpr double noteSpacing = GeneralPaneLayout::rowTextSpacing;

    static constexpr PaneButtonSpec openButton{"Check", "arrow.up.right.square", VeltoBtnKind::ghost, VeltoBtnSize::sm};
    static double openButtonOpacity(bool isGranted) { return isGranted ? 0.5 : 1; }
};

}  // namespace velto
