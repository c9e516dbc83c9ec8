#pragma once

#include <chrono>
#include <string>

#include "velto/core/kit/Animator.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// How the onboarding page is laid out and set.
struct OnboardingLayout {
    static constexpr double width = 820;
    static constexpr double height = 560;
    static constexpr double sidebarWidth = 320;
    static constexpr double contentMaxWidth = 520;

    // Sidebar insets: top, leading, bottom, trailing.
    static constexpr double sidebarTop = 40, sidebarLeading = 32, sidebarBottom = 36, sidebarTrailing = 32;
    static constexpr Rgba sidebarGradient[3] = {{0.16, 0.12, 0.24, 1}, {0.12, 0.13, 0.20, 1}, {0.10, 0.13, 0.17, 1}};
    static constexpr const char* brandName = "Ravik";
    static constexpr TextRole brandRole{.size = 18, .weight = FontWeight::semibold};
    static constexpr double brandBottom = 36;
    static constexpr TextRole counterRole{.size = 11, .weight = FontWeight::semibold, .tracking = 0.6};
    static constexpr double counterBottom = 18;
    static constexpr double rowSpacing = 4;
    static constexpr TextRole rowRole{.size = 12.5};
    static constexpr TextRole currentRowRole{.size = 12.5, .weight = FontWeight::medium};
    static constexpr const char* privacyNote = "Audio, transcripts, and models stay on this computer. Cloud features are opt-in per pipeline.";
    static constexpr TextRole privacyRole{.size = 11, .lineSpacing = 2};
    static constexpr double privacyTop = 16;

    // Content insets: top, leading, bottom, trailing.
    static constexpr double contentTop = 60, contentLeading = 64, contentBottom = 60, contentTrailing = 64;
    static constexpr const char* skipTitle = "Skip setup \u2715";
    static constexpr TextRole skipRole{.size = 11};
    static constexpr double skipTop = 28, skipTrailing = 32;
    static constexpr double iconTile = 48, iconBottom = 24;
    static constexpr TextRole titleRole{.size = 30, .weight = FontWeight::semibold, .tracking = -0.5, .lineSpacing = 2};
    static constexpr double titleBottom = 14;
    static constexpr TextRole bodyRole{.size = 15, .lineSpacing = 4};
    static constexpr double detailTop = 22;
    static constexpr TextRole detailRole{.size = 12.5, .lineSpacing = 3};
    static constexpr double controlsTop = 28, controlsSpacing = 12;
    static constexpr const char* backTitle = "Back";
    static constexpr const char* continueTitle = "Continue";
    static constexpr const char* grantedTitle = "Granted";
    static constexpr TextRole grantedRole{.size = 12, .weight = FontWeight::medium};
    static constexpr const char* welcomeNote = "Takes about 90 seconds";
    static constexpr TextRole welcomeNoteRole{.size = 12};

    // The step list's rows: a status disc beside the title, the current row
    // on a faint rounded fill. Disc: done filled with the gradient and a
    // dark check, current outlined in the accent around an accent dot.
    static constexpr double rowInsetHorizontal = 12, rowInsetVertical = 8, rowContentSpacing = 10, rowRadius = 7;
    static constexpr Rgba rowCurrentFill = VeltoStyle::line1;
    static constexpr double discSize = 18, discBorder = 1, dotSize = 5, checkSize = 9;
    static constexpr Rgba discOutline = VeltoStyle::line2;
    static constexpr Rgba discCurrentOutline = VeltoStyle::sonicAccent.opacity(0.5);
    static constexpr Rgba dotColor = VeltoStyle::sonicAccent;
    static constexpr Rgba checkColor = VeltoStyle::bg0;
    static constexpr const char* checkSymbol = "checkmark";
    static constexpr Rgba rowCurrentText = VeltoStyle::fg0, rowDoneText = VeltoStyle::fg1, rowPendingText = VeltoStyle::fg3;
    static constexpr Rgba dividerColor = VeltoStyle::line1;

    // The mini brand: five gradient bars, centred in a square beside the name.
    static constexpr double brandSpacing = 10, miniBrandSide = 28, miniBrandBarWidth = 3, miniBrandBarSpacing = 2;
    static constexpr double miniBrandBars[5] = {5, 13, 22, 15, 7};

    // The step's icon tile.
    static constexpr double iconRadius = 11, iconSymbolSize = 22;
    static constexpr Rgba iconFill = VeltoStyle::bg3, iconOutline = VeltoStyle::line2, iconSymbolColor = VeltoStyle::sonicAccent;

    // The hint card: a sparkle beside the text, on a faint outlined card.
    static constexpr double detailInset = 14, detailSpacing = 10, detailRadius = 9, sparkleSize = 12;
    static constexpr Rgba detailFill = VeltoStyle::bg2.opacity(0.4), detailOutline = VeltoStyle::line1;
    static constexpr Rgba detailText = VeltoStyle::fg2, sparkleColor = VeltoStyle::sonicAccent;
    static constexpr const char* sparkleSymbol = "sparkle";

    // The granted mark: a check and its word on an ok-tinted capsule.
    static constexpr double grantedInsetHorizontal = 10, grantedInsetVertical = 5, grantedSpacing = 6, grantedSymbolSize = 13;
    static constexpr Rgba grantedColor = VeltoStyle::ok, grantedFill = VeltoStyle::ok.opacity(0.12);
    static constexpr const char* grantedSymbol = "checkmark.circle.fill";

    // A step change cross-fades the step and moves the list's looks.
    static constexpr AnimationTiming stepForward = AnimationTiming::easeOut(std::chrono::milliseconds(180));
    static constexpr AnimationTiming stepBack = AnimationTiming::easeOut(std::chrono::milliseconds(160));

    // "SETUP · 1 of 6".
    static std::string counter(int step, int count) { return "SETUP \u00b7 " + std::to_string(step + 1) + " of " + std::to_string(count); }
};

}  // namespace velto
