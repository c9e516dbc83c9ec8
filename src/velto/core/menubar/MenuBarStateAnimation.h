#pragma once

#include <chrono>
#include <string>

#include "velto/core/kit/Animator.h"

namespace velto {

// An opacity animation on the whole menu-bar item, under a key: from `from`
// to `to` over `period`, back again, without end, eased in and out.
struct MenuBarStateAnimation {
    std::string key;
    double from = 1;
    double to = 1;
    std::chrono::milliseconds period{0};
    std::chrono::steady_clock::time_point start;

    // The item's opacity at a moment.
    double opacityAt(std::chrono::steady_clock::time_point now) const;
};

}  // namespace velto
