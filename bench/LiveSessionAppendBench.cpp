// The audio thread's share of a live session: NemotronLiveSession::append of one microphone
// buffer (4,096 frames, mono 32-bit float) against the floor of copying the same 16 KiB with
// memcpy into a buffer that is already there. The session's feeding thread runs meanwhile on a
// recognizer that does nothing, so what is timed is the copy and the hand-over.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "korvane/asr/parakeet/streaming/StreamingAsrManager.h"
#include "platform/audio/PcmBuffer.h"
#include "velto/core/engines/NemotronLiveSession.h"

namespace {

constexpr std::uint32_t frames = 4096;

class IdleRecognizer : public korvane::StreamingAsrManager {
public:
    std::string displayName() const override { return "idle"; }
    void loadModels(std::stop_token) override {}
    void appendAudio(const platform::audio::PcmBuffer&) override {}
    void processBufferedAudio() override {}
    std::string finish() override { return {}; }
    void reset() override {}
    void cleanup() override {}
    void setPartialTranscriptCallback(korvane::PartialTranscriptCallback) override {}
    std::string getPartialTranscript() const override { return {}; }
};

platform::audio::PcmBuffer microphoneBuffer() {
    platform::audio::PcmBuffer buffer(*platform::audio::AudioFormat::standard(48000, 1), frames);
    buffer.setFrameLength(frames);
    for (std::uint32_t i = 0; i < frames; ++i) buffer.floatChannelData(0)[i] = float(i % 97) / 97.0f - 0.5f;
    return buffer;
}

void BM_Append(benchmark::State& state) {
    const auto buffer = microphoneBuffer();
    auto session = std::make_shared<velto::NemotronLiveSession>(std::make_shared<IdleRecognizer>());
    for (auto _ : state) session->append(buffer);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * frames * 4);
}
BENCHMARK(BM_Append);

void BM_MemcpyFloor(benchmark::State& state) {
    const auto buffer = microphoneBuffer();
    std::vector<float> target(frames);
    for (auto _ : state) {
        std::memcpy(target.data(), buffer.floatChannelData(0), frames * sizeof(float));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * frames * 4);
}
BENCHMARK(BM_MemcpyFloor);

}  // namespace
