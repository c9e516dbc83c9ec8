#pragma once

#include "platform/desktop/ApplicationInstance.h"

namespace testsupport {

// Counts new instances and terminations instead of starting or ending anything.
class FakeApplicationInstance : public platform::desktop::ApplicationInstance {
public:
    bool startNewInstance() override {
        ++startCount;
        return startSucceeds;
    }
    void terminate() override { ++terminateCount; }

    bool startSucceeds = true;
    int startCount = 0;
    int terminateCount = 0;
};

}  // namespace testsupport
