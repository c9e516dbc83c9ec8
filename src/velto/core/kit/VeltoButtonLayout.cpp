#include "velto/core/kit/VeltoButtonLayout.h"

#include "velto/core/kit/VeltoStyle.h"

namespace velto {

VeltoButtonMetrics VeltoButtonLayout::metrics(VeltoBtnSize size) {
    switch (size) {
        case VeltoBtnSize::sm:
            return {10, 24, 11, 11};
        case VeltoBtnSize::md:
            return {12, 30, 12, 12.5};
        case VeltoBtnSize::lg:
            return {16, 36, 13, 13};
    }
    return {12, 30, 12, 12.5};
}

TextRole VeltoButtonLayout::titleRole(VeltoBtnSize size) {
    return {.size = metrics(size).titleSize, .weight = FontWeight::medium};
}

TextRole VeltoButtonLayout::iconRole(VeltoBtnSize size) {
    return {.size = metrics(size).iconSize, .weight = FontWeight::medium};
}

VeltoButtonColors VeltoButtonLayout::colors(VeltoBtnKind kind, bool hovered) {
    switch (kind) {
        case VeltoBtnKind::primary:
            return {VeltoStyle::bg0, VeltoStyle::fg0, Rgba::clear()};
        case VeltoBtnKind::secondary:
            return {VeltoStyle::fg0, Rgba::white(hovered ? 0.08 : 0.04), Rgba::white(0.10)};
        case VeltoBtnKind::ghost:
            return {VeltoStyle::fg0, hovered ? Rgba::white(0.06) : Rgba::clear(), Rgba::clear()};
        case VeltoBtnKind::sonic:
            return {Rgba::white(), VeltoStyle::sonic, Rgba::white(0.18)};
        case VeltoBtnKind::danger:
            return {VeltoStyle::live, VeltoStyle::live.opacity(hovered ? 0.18 : 0.10), VeltoStyle::live.opacity(0.30)};
    }
    return {VeltoStyle::fg0, Rgba::clear(), Rgba::clear()};
}

}  // namespace velto
