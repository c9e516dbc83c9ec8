#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop/SpeechRecognizer.h"

namespace testsupport {

// A scripted speech service: tests decide authorisation, locales and on-device
// support, see every recognition that was started and answer it through its
// handler from whatever thread they like.
class FakeSpeechRecognitionService : public platform::desktop::SpeechRecognitionService {
public:
    class Task;

    // One started recognition and its handler.
    struct Recognition {
        std::optional<platform::desktop::SpeechURLRecognitionRequest> urlRequest;
        std::shared_ptr<platform::desktop::SpeechAudioBufferRecognitionRequest> bufferRequest;
        platform::desktop::SpeechResultHandler handler;
        std::shared_ptr<Task> task;

        void partial(const std::string& text) const;
        void final(const std::string& text) const;
        void fail(const platform::desktop::SpeechRecognitionError& error) const;
        bool reportsPartials() const;
    };

    class Task : public platform::desktop::SpeechRecognitionTask {
    public:
        // Like the real recognizer, a cancelled task reports a cancelled error
        // unless reportsCancellation was cleared.
        void cancel() override;
        bool isCancelled() const override;

        bool reportsCancellation = true;

    private:
        friend class FakeSpeechRecognitionService;
        mutable std::mutex mutex_;
        bool cancelled_ = false;
        std::weak_ptr<Recognition> recognition_;
    };

    platform::desktop::SpeechAuthorizationStatus authorizationStatus() override;
    void requestAuthorization(std::function<void(platform::desktop::SpeechAuthorizationStatus)> completion) override;
    std::shared_ptr<platform::desktop::SpeechRecognizer> makeRecognizer(const std::string& localeIdentifier) override;

    // Every recognition started so far, in order.
    std::vector<std::shared_ptr<Recognition>> recognitions() const;
    int authorizationRequests() const;
    int recognizersMade() const;

    // Settings, to be changed while nothing runs.
    platform::desktop::SpeechAuthorizationStatus status = platform::desktop::SpeechAuthorizationStatus::authorized;
    std::set<std::string> locales{"en-US"};
    bool supportsOnDevice = true;
    // Runs on the starting thread for each new recognition, before
    // recognitionTask returns; it may answer at once.
    std::function<void(const Recognition&)> onStart;
    // Answers warm-ups (buffer requests without partial results) at once
    // with an empty final result.
    bool answersWarmups = true;

private:
    class Recognizer;
    std::shared_ptr<platform::desktop::SpeechRecognitionTask> start(std::shared_ptr<Recognition> recognition);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Recognition>> recognitions_;
    int authorizationRequests_ = 0;
    int recognizersMade_ = 0;
};

}  // namespace testsupport
