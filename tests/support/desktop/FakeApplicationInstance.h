#pragma once

#include <functional>

#include "platform/desktop/ApplicationInstance.h"

namespace testsupport {

// Counts new instances and terminations instead of starting or ending anything.
class FakeApplicationInstance : public platform::desktop::ApplicationInstance {
public:
    bool startNewInstance() override {
        ++startCount;
        return startSucceeds;
    }
    void terminate() override {
        ++terminateCount;
        if (onTerminate) onTerminate();
    }

    bool startSucceeds = true;
    // What terminating does besides being counted (quitting the event loop, as the real one does).
    std::function<void()> onTerminate;
    int startCount = 0;
    int terminateCount = 0;
};

}  // namespace testsupport
