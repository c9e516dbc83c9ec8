// The on-device engine's word error rate and real-time factor on everyday
// speech: twelve fixed sentences spoken by festival's HTS voice, each
// transcribed from its file through the engine the application makes
// (AppleSpeechEngine over PocketSphinx), the model prepared once beforehand.
// The counters are what the engines pane's card shows: WER over all words and
// RTF = transcription time ÷ audio duration. Measured (dev build, 8 shared
// cores under heavy load): WER 2.2 % (90 words), RTF 0.21 over 27.5 s.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/audio/AudioFile.h"
#include "platform/desktop/PocketSphinxSpeechService.h"
#include "platform/desktop/QtTimerScheduler.h"
#include "support/HtsSpeech.h"
#include "support/TemporaryDirectory.h"
#include "support/qt/AwaitTask.h"
#include "velto/core/AppleSpeechEngine.h"

namespace {

struct Sample {
    std::string text;
    std::filesystem::path file;
    double seconds = 0;
};

void BM_OnDeviceEngineEverydaySentences(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_on_device_accuracy";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);

    testsupport::TemporaryDirectory folder("ravik-accuracy");
    std::vector<Sample> samples;
    double audioSeconds = 0;
    for (std::string_view sentence : testsupport::everydaySentences()) {
        Sample sample{std::string(sentence), folder.path() / ("sentence" + std::to_string(samples.size()) + ".wav")};
        testsupport::speakWithHts(sample.text, sample.file);
        const auto file = platform::audio::AudioFile::openForReading(sample.file);
        sample.seconds = double(file.length()) / file.fileFormat().sampleRate;
        audioSeconds += sample.seconds;
        samples.push_back(std::move(sample));
    }
    auto engine = std::make_shared<velto::AppleSpeechEngine>(
        velto::AppleSpeechEngine::standardDisplayName, velto::AppleSpeechEngine::standardLocale,
        velto::EngineServices{std::make_shared<platform::desktop::PocketSphinxSpeechService>(),
                              std::make_shared<platform::desktop::QtTimerScheduler>()});
    testsupport::awaitTask(engine->prepare());

    testsupport::WordErrors errors;
    std::chrono::duration<double> busy{0};
    bool first = true;
    for (auto _ : state) {
        for (const Sample& sample : samples) {
            const auto start = std::chrono::steady_clock::now();
            const std::string text = testsupport::awaitTask(engine->transcribe(sample.file));
            busy += std::chrono::steady_clock::now() - start;
            errors += testsupport::wordErrors(sample.text, text);
            if (first) std::fprintf(stderr, "\"%s\" -> \"%s\"\n", sample.text.c_str(), text.c_str());
        }
        first = false;
    }
    state.counters["WER_percent"] = 100 * errors.rate();
    state.counters["RTF"] = busy.count() / (audioSeconds * double(state.iterations()));
    state.counters["audio_s"] = audioSeconds;
}
BENCHMARK(BM_OnDeviceEngineEverydaySentences)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
