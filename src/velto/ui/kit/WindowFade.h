#pragma once

#include <functional>
#include <memory>

#include "velto/core/kit/Animator.h"

class QWidget;

namespace velto::kit {

// Sets a top-level window's opacity and has the compositor see it at once.
void setWindowOpacity(QWidget& window, double opacity);

// Fades a top-level window's opacity from where it stands to `to`, every
// frame through setWindowOpacity; nothing is set once the window is gone.
// The completion runs as the animator's do.
[[nodiscard]] std::unique_ptr<Animation> fadeWindow(const Animator& animator, QWidget& window, double to, const AnimationTiming& timing,
                                                    std::function<void()> completion = {});

}  // namespace velto::kit
