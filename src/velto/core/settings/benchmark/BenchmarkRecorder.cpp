#include "velto/core/settings/benchmark/BenchmarkRecorder.h"

#include "platform/desktop/AudioInput.h"
#include "platform/desktop/PulseAudioInput.h"
#include "velto/core/AudioRecorder.h"
#include "velto/core/settings/SettingsServices.h"

namespace velto {

namespace {

class AudioSampleRecorder : public BenchmarkRecorder {
public:
    explicit AudioSampleRecorder(std::unique_ptr<platform::desktop::AudioInput> input) : input_(std::move(input)), recorder_(*input_) {}
    QCoro::Task<std::filesystem::path> start() override { return recorder_.start(); }
    void stop() override { recorder_.stop(); }

private:
    std::unique_ptr<platform::desktop::AudioInput> input_;
    AudioRecorder recorder_;
};

}  // namespace

BenchmarkRecorderFactory audioRecorderFactory(std::function<std::unique_ptr<platform::desktop::AudioInput>()> makeInput) {
    return [makeInput = std::move(makeInput)]() -> std::unique_ptr<BenchmarkRecorder> {
        return std::make_unique<AudioSampleRecorder>(makeInput());
    };
}

std::function<std::unique_ptr<BenchmarkRecorder>()> microphoneBenchmarkRecorders() {
    return audioRecorderFactory([] { return std::make_unique<platform::desktop::PulseAudioInput>(); });
}

}  // namespace velto
