#include "velto/core/kit/VeltoBadgeLayout.h"

#include "velto/core/kit/VeltoStyle.h"

namespace velto {

namespace {

// One tone-to-colour rule, used with the fill and with the border opacities:
// white for neutral, the accent for sonic, the tone's own colour otherwise.
Rgba toneColor(VeltoBadgeTone tone, double neutralOpacity, double sonicOpacity, double statusOpacity) {
    switch (tone) {
        case VeltoBadgeTone::neutral:
            return Rgba::white(neutralOpacity);
        case VeltoBadgeTone::sonic:
            return VeltoStyle::sonicAccent.opacity(sonicOpacity);
        case VeltoBadgeTone::ok:
            return VeltoStyle::ok.opacity(statusOpacity);
        case VeltoBadgeTone::warn:
            return VeltoStyle::warn.opacity(statusOpacity);
        case VeltoBadgeTone::live:
            return VeltoStyle::live.opacity(statusOpacity);
    }
    return Rgba::clear();
}

Rgba textColor(VeltoBadgeTone tone) {
    switch (tone) {
        case VeltoBadgeTone::neutral:
            return VeltoStyle::fg1;
        case VeltoBadgeTone::sonic:
            return VeltoStyle::sonicAccent;
        case VeltoBadgeTone::ok:
            return VeltoStyle::ok;
        case VeltoBadgeTone::warn:
            return VeltoStyle::warn;
        case VeltoBadgeTone::live:
            return VeltoStyle::live;
    }
    return VeltoStyle::fg1;
}

}  // namespace

VeltoBadgeColors VeltoBadgeLayout::colors(VeltoBadgeTone tone) {
    return {textColor(tone), toneColor(tone, 0.06, 0.16, 0.15), toneColor(tone, 0.08, 0.30, 0.30)};
}

}  // namespace velto
