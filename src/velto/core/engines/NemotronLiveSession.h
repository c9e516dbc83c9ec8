#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "platform/audio/PcmBuffer.h"
#include "velto/core/Completion.h"
#include "velto/core/LiveSession.h"
#include "velto/core/engines/BufferHandOver.h"

namespace korvane {
class StreamingAsrManager;
}

namespace velto {

// A live session over a streaming recognizer of the package: append() queues
// a copy of each microphone buffer, a thread of the session's own feeds them
// to the recognizer in order and publishes the growing transcript, and
// endAudio() waits for that thread before it asks for the final text. The
// first of endAudio() and cancel() acts; later calls do nothing (a later
// endAudio() returns the empty text). Neither resets the recognizer: its next
// user does.
class NemotronLiveSession : public LiveSession, public std::enable_shared_from_this<NemotronLiveSession> {
public:
    // Three failures in a row stop the feeding; fewer are forgotten.
    static constexpr int maxConsecutiveFailures = 3;

    // Starts the feeding thread; throws std::system_error when it cannot.
    explicit NemotronLiveSession(std::shared_ptr<korvane::StreamingAsrManager> manager);
    // Stops the feeding and waits for the recognizer call under way.
    ~NemotronLiveSession() override;
    NemotronLiveSession(const NemotronLiveSession&) = delete;
    NemotronLiveSession& operator=(const NemotronLiveSession&) = delete;

    std::shared_ptr<AsyncStream<std::string>> partials() override { return partials_; }
    // One copy of the buffer's valid frames, whatever its sample type and
    // layout, handed to the feeding thread without waiting for it. An empty
    // buffer, or one that cannot be copied, is dropped.
    void append(const platform::audio::PcmBuffer& buffer) override;
    // The final text; ASRError::underlying when the feeding gave up or the
    // recognizer's last step fails.
    QCoro::Task<std::string> endAudio() override;
    QCoro::Task<> cancel() override;

    // Resets the recognizer (its error is thrown) and opens a session over it.
    static QCoro::Task<std::shared_ptr<LiveSession>> afterReset(std::shared_ptr<korvane::StreamingAsrManager> manager);
    // Lets go of a recognizer that nothing else uses, cleaning it up first.
    static QCoro::Task<> release(std::shared_ptr<korvane::StreamingAsrManager> manager);

private:
    // Written by the feeding thread only, read after it has ended.
    struct DrainOutcome {
        std::exception_ptr lastError;
        bool abandoned = false;
    };

    static void drain(std::shared_ptr<BufferHandOver> audio, std::shared_ptr<korvane::StreamingAsrManager> manager,
                      std::shared_ptr<AsyncStream<std::string>> partials, std::shared_ptr<DrainOutcome> outcome,
                      std::shared_ptr<Completion<>> drained, std::stop_token stop);
    // Claims the session's end; false when endAudio() or cancel() came first.
    bool claimEnd();
    // Ends the audio, waits for the feeding thread and ends the partials.
    QCoro::Task<> finishDraining();

    std::shared_ptr<AsyncStream<std::string>> partials_ = std::make_shared<AsyncStream<std::string>>();
    std::shared_ptr<BufferHandOver> audio_ = std::make_shared<BufferHandOver>();
    std::shared_ptr<korvane::StreamingAsrManager> manager_;
    std::shared_ptr<DrainOutcome> outcome_ = std::make_shared<DrainOutcome>();
    std::shared_ptr<Completion<>> drained_ = std::make_shared<Completion<>>();
    std::stop_source stop_;
    std::thread drainThread_;

    std::mutex lock_;
    bool alreadyFinished_ = false;
};

}  // namespace velto
