#include "support/velto/FakeEngine.h"

namespace testsupport {

QCoro::Task<> passGate(std::shared_ptr<Gate> gate) {
    if (!gate || gate->isDelivered()) co_return;
    co_await gate->future();
}

QCoro::Task<std::string> FakeLiveSession::endAudio() {
    ++endAudioCalls;
    co_await passGate(endGate);
    partialStream->finish();
    if (endError) std::rethrow_exception(endError);
    std::string text = finalText;
    co_return text;
}

QCoro::Task<> FakeLiveSession::cancel() {
    ++cancels;
    partialStream->finish();
    co_await passGate(cancelGate);
}

QCoro::Task<> FakeEngine::prepare() {
    ++prepares;
    co_await passGate(prepareGate);
    if (prepareError) std::rethrow_exception(prepareError);
}

QCoro::Task<std::string> FakeEngine::transcribe(std::filesystem::path audioFileURL) {
    transcribed.push_back(std::move(audioFileURL));
    if (transcribeError) std::rethrow_exception(transcribeError);
    std::string text = transcript;
    co_return text;
}

QCoro::Task<std::shared_ptr<velto::LiveSession>> FakeEngine::startLive() {
    ++liveStarts;
    co_await passGate(liveGate);
    if (liveError) std::rethrow_exception(liveError);
    std::shared_ptr<velto::LiveSession> live = session;
    co_return live;
}

QCoro::Task<> FakeSidecarEngine::dropStreamingSidecar() {
    ++sidecarDrops;
    co_return;
}

QCoro::Task<> FakeStreamingEngine::dropManager() {
    ++managerDrops;
    co_return;
}

}  // namespace testsupport
