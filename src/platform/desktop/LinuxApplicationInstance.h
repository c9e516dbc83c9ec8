#pragma once

#include "platform/desktop/ApplicationInstance.h"

namespace platform::desktop {

// This process: its program is the file /proc/self/exe links to, its arguments Qt's.
class LinuxApplicationInstance : public ApplicationInstance {
public:
    bool startNewInstance() override;
    void terminate() override;
};

}  // namespace platform::desktop
