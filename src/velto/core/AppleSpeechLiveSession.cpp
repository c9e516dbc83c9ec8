#include "velto/core/AppleSpeechLiveSession.h"

#include <qcoro/qcorofuture.h>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/TimerScheduler.h"
#include "velto/core/ASRError.h"
#include "velto/core/AppleSpeechEngine.h"

namespace velto {

using platform::desktop::SpeechRecognitionError;
using platform::desktop::SpeechRecognitionResult;

AppleSpeechLiveSession::AppleSpeechLiveSession(std::shared_ptr<platform::desktop::SpeechAudioBufferRecognitionRequest> request,
                                               std::shared_ptr<platform::desktop::TimerScheduler> timers)
    : request_(std::move(request)), timers_(std::move(timers)), partials_(std::make_shared<AsyncStream<std::string>>()) {}

void AppleSpeechLiveSession::setTask(std::shared_ptr<platform::desktop::SpeechRecognitionTask> task) {
    std::lock_guard guard(lock_);
    task_ = std::move(task);
}

platform::desktop::SpeechResultHandler AppleSpeechLiveSession::resultHandler(std::shared_ptr<AppleSpeechLiveSession> session) {
    return [session = std::move(session)](const std::optional<SpeechRecognitionResult>& result,
                                          const std::optional<SpeechRecognitionError>& error) {
        if (error) {
            session->resolveError(std::make_exception_ptr(*error));
        } else if (result) {
            if (result->isFinal) {
                session->resolveFinal(result->bestTranscription);
            } else {
                session->partials_->yield(result->bestTranscription);
            }
        }
    };
}

void AppleSpeechLiveSession::append(const platform::audio::PcmBuffer& buffer) {
    request_->append(buffer);
    const double rate = buffer.format().sampleRate;
    if (rate > 0) audioSeconds_.fetch_add(static_cast<double>(buffer.frameLength()) / rate, std::memory_order_relaxed);
}

void AppleSpeechLiveSession::resolveFinal(std::string text) {
    std::lock_guard guard(lock_);
    if (!alreadyResolved_) settle(std::move(text), nullptr);
}

void AppleSpeechLiveSession::resolveError(std::exception_ptr error) {
    std::lock_guard guard(lock_);
    if (!alreadyResolved_) settle(std::nullopt, std::move(error));
}

void AppleSpeechLiveSession::settle(std::optional<std::string> text, std::exception_ptr error) {
    alreadyResolved_ = true;
    partials_->finish();
    // Kept also when a waiting endAudio() takes it, so that a second call
    // answers at once instead of waiting for an outcome that never comes again.
    resolvedText_ = text;
    resolvedError_ = error;
    if (auto waiter = std::move(finalContinuation_)) {
        if (text) {
            waiter->resolve(std::move(*text));
        } else {
            waiter->fail(std::make_exception_ptr(ASRError::underlying(std::move(error))));
        }
    }
}

QCoro::Task<std::string> AppleSpeechLiveSession::endAudio() {
    auto self = shared_from_this();
    request_->endAudio();
    std::shared_ptr<Completion<std::string>> waiter;
    {
        std::lock_guard guard(lock_);
        if (resolvedText_) {
            std::string text = *resolvedText_;  // QCoro would move out of the member itself
            co_return text;
        }
        if (resolvedError_) throw ASRError::underlying(resolvedError_);
        waiter = finalContinuation_ = std::make_shared<Completion<std::string>>();
    }
    const auto limit = AppleSpeechEngine::resultTimeLimit(audioSeconds_.load(std::memory_order_relaxed));
    auto timer = timers_->schedule(limit, [this, limit] {
        std::shared_ptr<platform::desktop::SpeechRecognitionTask> task;
        {
            std::lock_guard guard(lock_);
            if (alreadyResolved_) return;
            platform::desktop::logDesktop(platform::log::OsLogType::error, "AppleSpeechEngine",
                                          "Live session gave no final result in time; cancelled");
            settle(std::nullopt, AppleSpeechEngine::timeoutError(limit));
            task = task_;
        }
        if (task) task->cancel();
    });
    co_return co_await waiter->future();
}

QCoro::Task<> AppleSpeechLiveSession::cancel() {
    auto self = shared_from_this();
    std::shared_ptr<platform::desktop::SpeechRecognitionTask> task;
    {
        // Resolved before the task hears of it: a recognizer may report the
        // cancellation as an error at once, and that must not be the outcome.
        std::lock_guard guard(lock_);
        if (!alreadyResolved_) settle(std::string(), nullptr);
        task = task_;
    }
    if (task) task->cancel();
    co_return;
}

}  // namespace velto
