#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/desktop/PermissionProbes.h"
#include "platform/desktop/PocketSphinxSpeechService.h"

namespace platform::desktop {

class PulseAudioSourceMonitor;

// The four grants as this desktop has them: the microphone is a reachable
// PulseAudio source (followed by the server's events while watching, else
// asked for on one connection each time, which waits for the server up to
// 1.5 s and then reports it as not answering); Accessibility is the enabled
// accessibility bus plus XTest; Input Monitoring is an X display with XInput
// 2; speech recognition is the on-device recognizer's model being installed.
// Nothing here prompts; asking for Accessibility turns the accessibility bus
// on.
class LinuxPermissionProbes : public PermissionProbes {
public:
    static constexpr const char* defaultSpeechModelFolder = PocketSphinxSpeechService::defaultModelFolder;

    explicit LinuxPermissionProbes(std::filesystem::path speechModelFolder = defaultSpeechModelFolder);
    ~LinuxPermissionProbes() override;

    MicrophoneAccess microphoneAccess() override;
    bool accessibilityTrusted() override;
    bool listenEventAccess() override;
    bool speechRecognitionAuthorized() override;

    MicrophoneAccess requestMicrophoneAccess() override { return microphoneAccess(); }
    bool requestSpeechRecognitionAccess() override { return speechRecognitionAuthorized(); }
    void promptForAccessibility() override;
    void requestListenEventAccess() override {}

    void startWatching(std::function<void()> changed) override;
    void stopWatching() override;

private:
    std::filesystem::path speechModelFolder_;
    // Set and cleared on the watching thread, read from any.
    std::mutex microphoneMutex_;
    std::unique_ptr<PulseAudioSourceMonitor> microphone_;
};

}  // namespace platform::desktop
