#include "velto/core/menubar/MenuBarStateAnimation.h"

#include "velto/core/menubar/MenuBarIconLayout.h"

namespace velto {

double MenuBarStateAnimation::opacityAt(std::chrono::steady_clock::time_point now) const {
    return Animator::valueAt(from, to, MenuBarIconLayout::pulseTiming(period), now - start);
}

}  // namespace velto
