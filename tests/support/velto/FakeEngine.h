#pragma once

#include <qcoro/qcorotask.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "velto/core/ASREngine.h"
#include "velto/core/Completion.h"
#include "velto/core/LiveSession.h"
#include "velto/core/StreamingManagerHolder.h"
#include "velto/core/StreamingSidecarHolder.h"

namespace testsupport {

// Holds a coroutine until the test opens it. Made closed; opened once.
using Gate = velto::Completion<>;
QCoro::Task<> passGate(std::shared_ptr<Gate> gate);

// A live session whose outcome the test scripts; the test yields partials
// through partialStream.
class FakeLiveSession : public velto::LiveSession {
public:
    std::shared_ptr<velto::AsyncStream<std::string>> partialStream = std::make_shared<velto::AsyncStream<std::string>>();
    std::string finalText;
    std::exception_ptr endError;       // endAudio() throws it
    std::shared_ptr<Gate> endGate;     // endAudio() waits here when set
    std::shared_ptr<Gate> cancelGate;  // cancel() waits here when set

    std::atomic<int> appended{0};
    int endAudioCalls = 0;
    int cancels = 0;

    std::shared_ptr<velto::AsyncStream<std::string>> partials() override { return partialStream; }
    void append(const platform::audio::PcmBuffer&) override { ++appended; }
    QCoro::Task<std::string> endAudio() override;
    QCoro::Task<> cancel() override;
};

// An engine whose answers the test scripts; it counts what it is asked.
class FakeEngine : public velto::ASREngine {
public:
    explicit FakeEngine(std::string name = "Fake Engine") : name(std::move(name)) {}

    std::string name;
    std::shared_ptr<Gate> prepareGate;  // prepare() waits here when set
    std::exception_ptr prepareError;
    std::string transcript;
    std::exception_ptr transcribeError;
    // startLive(): this session (nothing when null), or this error; waits at the gate when set.
    std::shared_ptr<FakeLiveSession> session;
    std::exception_ptr liveError;
    std::shared_ptr<Gate> liveGate;

    int prepares = 0;
    int liveStarts = 0;
    std::vector<std::filesystem::path> transcribed;

    std::string displayName() const override { return name; }
    QCoro::Task<> prepare() override;
    QCoro::Task<std::string> transcribe(std::filesystem::path audioFileURL) override;
    QCoro::Task<std::shared_ptr<velto::LiveSession>> startLive() override;
};

// The batch engine's shape: a streaming sidecar for partial texts.
class FakeSidecarEngine : public FakeEngine, public velto::StreamingSidecarHolder {
public:
    using FakeEngine::FakeEngine;
    int sidecarDrops = 0;
    QCoro::Task<> dropStreamingSidecar() override;
};

// The streaming engine's shape: a streaming recognizer of its own.
class FakeStreamingEngine : public FakeEngine, public velto::StreamingManagerHolder {
public:
    using FakeEngine::FakeEngine;
    int managerDrops = 0;
    QCoro::Task<> dropManager() override;
};

}  // namespace testsupport
