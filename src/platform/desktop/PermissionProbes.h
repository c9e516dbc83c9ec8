#pragma once

#include <functional>

#include "platform/desktop/MicrophoneAccess.h"

namespace platform::desktop {

// What the system grants the application, and the ways to ask for it. Reads
// and requests may wait on a server (the sound server, the session bus), so
// callers keep them off the main thread; they are safe from any thread.
class PermissionProbes {
public:
    virtual ~PermissionProbes() = default;

    virtual MicrophoneAccess microphoneAccess() = 0;
    virtual bool accessibilityTrusted() = 0;
    virtual bool listenEventAccess() = 0;
    virtual bool speechRecognitionAuthorized() = 0;

    // Each may show a system prompt where the system has one.
    virtual MicrophoneAccess requestMicrophoneAccess() = 0;
    virtual bool requestSpeechRecognitionAccess() = 0;
    virtual void promptForAccessibility() = 0;
    virtual void requestListenEventAccess() = 0;

    // While watching, the grants the system announces changes of are
    // followed as they change (`changed` runs on the calling thread, which
    // has a Qt event loop), and reading them waits for nothing once the
    // system has answered. Both return at once.
    virtual void startWatching(std::function<void()> changed) = 0;
    virtual void stopWatching() = 0;
};

}  // namespace platform::desktop
