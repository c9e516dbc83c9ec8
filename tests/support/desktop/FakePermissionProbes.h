#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/PermissionProbes.h"

namespace testsupport {

// Grants the test sets; counts every read and records every request.
class FakePermissionProbes : public platform::desktop::PermissionProbes {
public:
    bool microphone = false;
    bool accessibility = false;
    bool listenEvents = false;
    bool speech = false;

    int reads = 0;  // of all four grants together
    std::vector<std::string> requests;

    bool microphoneAuthorized() override { return ++reads, microphone; }
    bool accessibilityTrusted() override { return accessibility; }
    bool listenEventAccess() override { return listenEvents; }
    bool speechRecognitionAuthorized() override { return speech; }

    bool requestMicrophoneAccess() override { return requests.push_back("microphone"), microphone; }
    bool requestSpeechRecognitionAccess() override { return requests.push_back("speech"), speech; }
    void promptForAccessibility() override { requests.push_back("accessibility"); }
    void requestListenEventAccess() override { requests.push_back("listenEvents"); }

    // Set while watching: the test calls it as the system would.
    std::function<void()> announce;
    int watches = 0;  // started
    void startWatching(std::function<void()> changed) override { ++watches, announce = std::move(changed); }
    void stopWatching() override { announce = nullptr; }
};

}  // namespace testsupport
