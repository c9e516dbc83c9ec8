#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/PermissionProbes.h"

namespace testsupport {

// Grants the test sets; counts every read and records every request. hold()
// keeps the microphone's reads waiting (a sound server that is slow to answer)
// until letGo(); soundServerTrouble makes them end as when the server does not
// run or does not answer before its deadline.
class FakePermissionProbes : public platform::desktop::PermissionProbes {
public:
    using MicrophoneAccess = platform::desktop::MicrophoneAccess;

    bool microphone = false;
    // serverNotRunning or serverNotAnswering; nothing while the server answers.
    std::optional<MicrophoneAccess> soundServerTrouble;
    bool accessibility = false;
    bool listenEvents = false;
    bool speech = false;

    int reads = 0;  // of all four grants together
    std::vector<std::string> requests;

    MicrophoneAccess microphoneAccess() override {
        std::unique_lock lock(mutex_);
        ++asked_;
        released_.wait(lock, [this] { return !holding_; });
        --asked_;
        ++reads;
        return answer();
    }
    bool accessibilityTrusted() override { return accessibility; }
    bool listenEventAccess() override { return listenEvents; }
    bool speechRecognitionAuthorized() override { return speech; }

    MicrophoneAccess requestMicrophoneAccess() override { return requests.push_back("microphone"), answer(); }
    bool requestSpeechRecognitionAccess() override { return requests.push_back("speech"), speech; }
    void promptForAccessibility() override { requests.push_back("accessibility"); }
    void requestListenEventAccess() override { requests.push_back("listenEvents"); }

    // Set while watching: the test calls it as the system would.
    std::function<void()> announce;
    int watches = 0;  // started
    void startWatching(std::function<void()> changed) override { ++watches, announce = std::move(changed); }
    void stopWatching() override { announce = nullptr; }

    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void letGo() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }
    // A read is held now.
    bool isAsked() const {
        std::lock_guard lock(mutex_);
        return asked_ > 0;
    }

private:
    MicrophoneAccess answer() const {
        if (soundServerTrouble) return *soundServerTrouble;
        return microphone ? MicrophoneAccess::granted : MicrophoneAccess::unavailable;
    }

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    int asked_ = 0;
};

}  // namespace testsupport
