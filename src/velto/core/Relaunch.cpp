#include "velto/core/Relaunch.h"

#include "platform/desktop/LinuxApplicationInstance.h"

namespace velto {

void relaunchVelto() {
    platform::desktop::LinuxApplicationInstance instance;
    relaunchVelto(instance);
}

void relaunchVelto(platform::desktop::ApplicationInstance& instance) {
    if (instance.startNewInstance()) instance.terminate();
}

}  // namespace velto
