#include "velto/core/engines/NemotronLiveSession.h"

#include <qcoro/qcorofuture.h>

#include "korvane/asr/parakeet/streaming/StreamingAsrManager.h"
#include "platform/desktop/DesktopLog.h"
#include "velto/core/ASRError.h"
#include "velto/core/engines/WorkerThread.h"

namespace velto {

using platform::audio::PcmBuffer;

NemotronLiveSession::NemotronLiveSession(std::shared_ptr<korvane::StreamingAsrManager> manager) : manager_(std::move(manager)) {
    // The thread holds what it works on, never the session.
    drainThread_ = std::thread(&NemotronLiveSession::drain, audio_, manager_, partials_, outcome_, drained_, stop_.get_token());
}

NemotronLiveSession::~NemotronLiveSession() {
    // Stopped first: what is still queued is dropped, not fed.
    stop_.request_stop();
    audio_->close();
    if (drainThread_.joinable()) drainThread_.join();
    partials_->finish();
}

void NemotronLiveSession::append(const PcmBuffer& buffer) {
    audio_->push(buffer);
}

void NemotronLiveSession::drain(std::shared_ptr<BufferHandOver> audio, std::shared_ptr<korvane::StreamingAsrManager> manager,
                                std::shared_ptr<AsyncStream<std::string>> partials, std::shared_ptr<DrainOutcome> outcome,
                                std::shared_ptr<Completion<>> drained, std::stop_token stop) {
    int failures = 0;
    while (const PcmBuffer* buffer = audio->next()) {
        if (stop.stop_requested()) break;
        try {
            manager->appendAudio(*buffer);
            manager->processBufferedAudio();
        } catch (...) {
            outcome->lastError = std::current_exception();
            platform::desktop::logDesktop(platform::log::OsLogType::error, "NemotronLiveSession",
                                          "Feeding the recognizer failed: " + platform::describe(outcome->lastError));
            if (++failures == maxConsecutiveFailures) {
                outcome->abandoned = true;
                break;
            }
            continue;
        }
        failures = 0;
        if (auto text = manager->getPartialTranscript(); !text.empty()) partials->yield(std::move(text));
    }
    drained->resolve();
}

QCoro::Task<std::shared_ptr<LiveSession>> NemotronLiveSession::afterReset(std::shared_ptr<korvane::StreamingAsrManager> manager) {
    auto resetting = onWorkerThread([manager] { manager->reset(); });
    co_await std::move(resetting);
    co_return std::make_shared<NemotronLiveSession>(std::move(manager));
}

QCoro::Task<> NemotronLiveSession::release(std::shared_ptr<korvane::StreamingAsrManager> manager) {
    auto cleaning = onWorkerThread([manager = std::move(manager)] { manager->cleanup(); });
    co_await std::move(cleaning);
}

bool NemotronLiveSession::claimEnd() {
    std::lock_guard lock(lock_);
    if (alreadyFinished_) return false;
    alreadyFinished_ = true;
    return true;
}

QCoro::Task<> NemotronLiveSession::finishDraining() {
    co_await drained_->future();
    // It has resolved its last step: the join does not wait.
    drainThread_.join();
    partials_->finish();
}

QCoro::Task<std::string> NemotronLiveSession::endAudio() {
    if (!claimEnd()) co_return std::string();
    auto self = shared_from_this();
    audio_->close();
    co_await finishDraining();
    if (outcome_->abandoned && outcome_->lastError) throw ASRError::underlying(outcome_->lastError);
    std::exception_ptr failure;
    try {
        auto finishing = onWorkerThread([manager = manager_] { return manager->finish(); });
        co_return co_await std::move(finishing);
    } catch (...) {
        failure = std::current_exception();
    }
    throw ASRError::underlying(failure);
}

QCoro::Task<> NemotronLiveSession::cancel() {
    if (!claimEnd()) co_return;
    auto self = shared_from_this();
    // Stopped first: what is still queued is dropped, not fed.
    stop_.request_stop();
    audio_->close();
    co_await finishDraining();
}

}  // namespace velto
