#pragma once

#include <array>
#include <numbers>
#include <vector>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/general/ConcentricSineRing.h"

namespace velto {

// The fixed miniatures of the nine indicator looks, each centred in its
// tile's preview well. Sizes in points; rows centre their items vertically.
struct IndicatorPreviewLayout {
    static constexpr Rgba coral{0.96, 0.43, 0.32, 1};
    static constexpr Rgba red{0.96, 0.3, 0.3, 1};
    static constexpr Rgba slate{0.12, 0.13, 0.18, 1};
    static constexpr Rgba ink{0.08, 0.09, 0.13, 1};
    static constexpr Rgba night{0.09, 0.1, 0.135, 1};
    static constexpr Rgba violet{0.55, 0.38, 0.87, 1};
    static constexpr Rgba outline = Rgba::white(0.1);
    static constexpr double outlineWidth = 0.5;

    struct Pill {
        static constexpr Size body{80, 18};  // a capsule
        static constexpr Rgba fill = slate;
        static constexpr double spacing = 2;
        static constexpr double dot = 5;
        static constexpr Rgba dotColor = coral;
        static constexpr double barWidth = 1.5;
        static constexpr std::array<double, 5> barHeights{4, 8, 10, 7, 5};
        static constexpr Rgba barFill = Rgba::white(0.6);
    };
    struct Orb {
        static constexpr double halo = 40;
        static constexpr Rgba haloColor = coral.opacity(0.4);
        static constexpr double haloWidth = 2, haloBlurRadius = 2;
        static constexpr double sphere = 28;  // filled with VeltoStyle::sonic
    };
    struct Bar {
        static constexpr Size body{130, 22};
        static constexpr double cornerRadius = 4;
        static constexpr Rgba fill = slate;
        static constexpr double spacing = 6;
        static constexpr double dot = 5;
        static constexpr Rgba dotColor = coral;
        static constexpr Size line{90, 3};
        static constexpr double lineCornerRadius = 2;
        static constexpr Rgba lineFill = Rgba::white(0.5);
    };
    struct MenuSwap {
        static constexpr Size body{130, 16};  // a menu bar
        static constexpr double cornerRadius = 4;
        static constexpr Rgba fill = Rgba::white(0.06);
        static constexpr const char* symbol = "mic.fill";
        static constexpr double symbolSize = 9;
        static constexpr Rgba symbolColor = coral;
        static constexpr double symbolTrailingInset = 10;
    };
    struct Hud {
        static constexpr Size body{140, 26};
        static constexpr double cornerRadius = 4;
        static constexpr Rgba fill = ink;
        static constexpr double spacing = 4;
        struct Element {
            Size size;
            Rgba color;
            bool round;  // a dot
        };
        static constexpr std::array<Element, 7> elements{{{{4, 4}, coral, true},
                                                          {{1, 14}, Rgba::white(0.12), false},
                                                          {{14, 4}, Rgba::white(0.4), false},
                                                          {{1, 14}, Rgba::white(0.12), false},
                                                          {{18, 4}, Rgba::white(0.4), false},
                                                          {{1, 14}, Rgba::white(0.12), false},
                                                          {{22, 4}, VeltoStyle::sonicAccent, false}}};
    };
    struct Ghost {
        static constexpr Size body{120, 26};
        static constexpr double cornerRadius = 3;
        static constexpr Rgba fill = Rgba::white(0.04);
        static constexpr const char* text = "typing\u2026";
        static constexpr TextRole role{.size = 10, .italic = true};
        static constexpr Rgba textColor = Rgba::white(0.45);
        static constexpr double textInsetTop = 10, textInsetLeading = 14;
    };
    struct FloatingPill {
        static constexpr Size body{130, 20};  // a capsule
        static constexpr Rgba fill = night;
        static constexpr double spacing = 4;
        static constexpr double dot = 4;
        static constexpr Rgba dotColor = red;
        static constexpr Size sine{28, 10};
        static constexpr Rgba sineColor = Rgba::white(0.7);
        static constexpr double sineWidth = 1;
        static constexpr const char* time = "0.5s";
        static constexpr TextRole timeRole{.size = 7, .weight = FontWeight::medium, .design = FontDesign::monospaced};
        static constexpr Rgba timeColor = Rgba::white(0.55);
        static constexpr const char* label = "listening\u2026";
        static constexpr TextRole labelRole{.size = 8};
        static constexpr Rgba labelColor = Rgba::white(0.85);
    };
    struct SonicOrb {
        static constexpr double disc = 34;
        static constexpr Rgba fill = night;
        struct Ring {
            ConcentricSineRing shape;
            double frame;
            Rgba color;
        };
        static constexpr double ringWidth = 1;
        static constexpr std::array<Ring, 2> rings{{{{6, 0}, 22, Rgba::white(0.85)}, {{8, std::numbers::pi / 3}, 16, violet.opacity(0.6)}}};
    };
    struct CornerHud {
        static constexpr Size body{100, 44};
        static constexpr double cornerRadius = 4;
        static constexpr Rgba fill = night;
        static constexpr double spacing = 3;
        static constexpr double insetHorizontal = 8;
        static constexpr const char* caption = "VELTO DICTATION";
        static constexpr TextRole captionRole{
            .size = 5.5, .weight = FontWeight::semibold, .design = FontDesign::monospaced, .tracking = 0.4};
        static constexpr Rgba captionColor = Rgba::white(0.55);
        static constexpr double rowSpacing = 4;
        static constexpr double dot = 3;
        static constexpr Rgba dotColor = red;
        static constexpr const char* time = "0.5s";
        static constexpr TextRole timeRole{.size = 6, .weight = FontWeight::medium, .design = FontDesign::monospaced};
        static constexpr Rgba timeColor = Rgba::white(0.55);
        static constexpr const char* text = "Speak now\u2026";
        static constexpr TextRole textRole{.size = 7};
        static constexpr Rgba textColor = Rgba::white(0.85);
    };

    // A box of that size centred on the point.
    static Rect centred(Point centre, Size size) {
        return {centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height};
    }
    // Items side by side, `spacing` apart, the row centred on the point and
    // each item centred vertically in it.
    static std::vector<Rect> row(Point centre, const std::vector<Size>& items, double spacing);
};

}  // namespace velto
