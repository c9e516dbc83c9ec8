#pragma once

#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/streaming/StreamingAsrManager.h"
#include "platform/audio/PcmBuffer.h"

namespace enginetest {

// A streaming recognizer the test scripts, safe to call from the session's
// feeding thread and from worker threads. Its journal lists the calls in
// order ("load", "reset", "append <frames>", "process", "finish", "cleanup").
class FakeStreamingManager : public korvane::StreamingAsrManager {
public:
    // Call numbers (1 = first call of that kind) that fail with "append
    // failure <n>" or "process failure <n>".
    std::set<int> appendFailures, processFailures;
    // The transcript after each successful processBufferedAudio(), in order;
    // the last one stays.
    std::vector<std::string> transcripts;
    std::string finalText = "final text";
    std::exception_ptr finishError, loadError;
    // processBufferedAudio() waits for it when set.
    std::shared_future<void> processGate;

    std::vector<std::string> journal() const;
    std::vector<platform::audio::PcmBuffer> appended() const;
    int count(const std::string& call) const;
    // Blocks until processBufferedAudio() has been entered `calls` times.
    void waitForProcessCalls(int calls) const;

    std::string displayName() const override { return "Fake streaming"; }
    void loadModels(std::stop_token) override;
    void appendAudio(const platform::audio::PcmBuffer& buffer) override;
    void processBufferedAudio() override;
    std::string finish() override;
    void reset() override { record("reset"); }
    void cleanup() override { record("cleanup"); }
    void setPartialTranscriptCallback(korvane::PartialTranscriptCallback) override {}
    std::string getPartialTranscript() const override;

private:
    void record(std::string call);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> journal_;
    std::vector<platform::audio::PcmBuffer> appended_;
    int appendCalls_ = 0, processCalls_ = 0, successes_ = 0;
};

}  // namespace enginetest
