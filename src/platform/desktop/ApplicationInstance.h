#pragma once

namespace platform::desktop {

// The running application as a process that can be started once more and ended.
class ApplicationInstance {
public:
    virtual ~ApplicationInstance() = default;
    // Starts another instance of this program with the same arguments, beside
    // this one; false when it could not be started.
    virtual bool startNewInstance() = 0;
    // Quits this instance once its main event loop gets to it.
    virtual void terminate() = 0;
};

}  // namespace platform::desktop
