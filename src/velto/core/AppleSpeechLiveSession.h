#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop/SpeechRecognizer.h"
#include "velto/core/Completion.h"
#include "velto/core/LiveSession.h"

namespace platform::desktop {
class TimerScheduler;
}

namespace velto {

// A live session over a buffer request of the on-device recognizer. The
// recognizer's handler (resultHandler) and the caller's endAudio() and cancel()
// may race from different threads; the session resolves exactly once.
class AppleSpeechLiveSession : public LiveSession, public std::enable_shared_from_this<AppleSpeechLiveSession> {
public:
    // Hold it in a shared pointer.
    AppleSpeechLiveSession(std::shared_ptr<platform::desktop::SpeechAudioBufferRecognitionRequest> request,
                           std::shared_ptr<platform::desktop::TimerScheduler> timers);

    // The recognition task feeding the session; set right after construction.
    void setTask(std::shared_ptr<platform::desktop::SpeechRecognitionTask> task);
    // The handler to start the task with; it holds the session until the task ends.
    static platform::desktop::SpeechResultHandler resultHandler(std::shared_ptr<AppleSpeechLiveSession> session);

    std::shared_ptr<AsyncStream<std::string>> partials() override { return partials_; }
    void append(const platform::audio::PcmBuffer& buffer) override;
    // The final text; fails with ASRError::underlying when the recognizer
    // failed or gave no result within the time limit for the audio appended.
    QCoro::Task<std::string> endAudio() override;
    QCoro::Task<> cancel() override;

private:
    void resolveFinal(std::string text);
    // The error as reported by the recognizer; endAudio() wraps it.
    void resolveError(std::exception_ptr error);
    // Under lock_, when not resolved yet.
    void settle(std::optional<std::string> text, std::exception_ptr error);

    std::shared_ptr<platform::desktop::SpeechAudioBufferRecognitionRequest> request_;
    std::shared_ptr<platform::desktop::TimerScheduler> timers_;
    std::shared_ptr<AsyncStream<std::string>> partials_;
    std::atomic<double> audioSeconds_{0};

    std::mutex lock_;
    std::shared_ptr<platform::desktop::SpeechRecognitionTask> task_;
    std::optional<std::string> resolvedText_;
    std::exception_ptr resolvedError_;
    std::shared_ptr<Completion<std::string>> finalContinuation_;
    bool alreadyResolved_ = false;
};

}  // namespace velto
