#include "velto/ui/kit/WindowFade.h"

#include <QPointer>
#include <QWidget>

#include "platform/desktop/X11Compositor.h"

namespace velto::kit {

void setWindowOpacity(QWidget& window, double opacity) {
    window.setWindowOpacity(opacity);
    platform::desktop::flushToCompositor();
}

std::unique_ptr<Animation> fadeWindow(const Animator& animator, QWidget& window, double to, const AnimationTiming& timing,
                                      std::function<void()> completion) {
    QPointer<QWidget> target(&window);
    return animator.animate(
        window.windowOpacity(), to, timing,
        [target](double opacity) {
            if (target) setWindowOpacity(*target, opacity);
        },
        std::move(completion));
}

}  // namespace velto::kit
