#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrManager.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "support/CapturingLog.h"
#include "support/ManualClock.h"
#include "support/TemporaryDirectory.h"

// The sliding-window tests drive the recognizer through the batch recognizer's tiny coded model
// set (see support/ml/TdtProgramModels.h): the token the joint answers at a frame is written into
// the audio at that frame's first sample, due on the prediction network's given run ("turn"). A
// window starting at sample s reads the codes at s + 1280 × frame, so each window of a test has
// its own codes, and the turns show whether the decoder state was carried or renewed.
namespace slidingwindowtest {

using Update = korvane::SlidingWindowTranscriptionUpdate;

constexpr std::size_t second = 16000;

// Pieces "▁one" ... "▁six" under ids 1 ... 6.
const std::map<int, std::string>& vocabulary();

// Codes `token` so that the window starting at `windowStart` reads it at its frame `frame`.
void code(std::vector<float>& stream, std::size_t windowStart, int frame, int token, int turn, float probability = 1);

// What the preprocessor was given: the samples and the "audio_length".
struct PreprocessorCall {
    std::size_t samples = 0;
    int audioLength = 0;

    bool operator==(const PreprocessorCall&) const = default;
};

// The calls of every window in order; `hook` runs first on every call (with its index) and may
// block or throw.
struct PreprocessorLog {
    std::mutex mutex;
    std::vector<PreprocessorCall> calls;
    std::function<void(std::size_t call)> hook;

    std::vector<PreprocessorCall> snapshot() {
        std::lock_guard lock(mutex);
        return calls;
    }
    void clear() {
        std::lock_guard lock(mutex);
        calls.clear();
    }
};

// Every update already sent, without waiting.
std::vector<Update> drain(const korvane::SlidingWindowAsrManager::UpdateStream& updates);
// Pushes samples [from, to) in blocks of one second, as 16 kHz mono float buffers.
void push(korvane::SlidingWindowAsrManager& manager, const std::vector<float>& stream, std::size_t from, std::size_t to);
// The streaming preset's durations with another confirmation threshold.
korvane::SlidingWindowAsrConfig streamingWithThreshold(double threshold);

class SlidingWindowTest : public ::testing::Test {
protected:
    SlidingWindowTest();

    // The coded set, its preprocessor wrapped so that `preprocessor` sees every call.
    const korvane::AsrModels& models() const { return models_; }
    std::unique_ptr<korvane::SlidingWindowAsrManager> makeManager(const korvane::SlidingWindowAsrConfig& config,
                                                                  korvane::VocabularyBoostingTools tools = {});
    // The manager's log lines, in order.
    std::vector<std::string> managerLines() const;
    bool logged(const std::string& line) const;

    testsupport::TemporaryDirectory folder;
    testsupport::CapturingLog log;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::shared_ptr<PreprocessorLog> preprocessor = std::make_shared<PreprocessorLog>();

private:
    korvane::AsrModels models_;
};

}  // namespace slidingwindowtest
