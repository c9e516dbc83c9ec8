#pragma once

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/AudioFile.h"
#include "platform/sys/Error.h"
#include "support/TemporaryDirectory.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/velto/FakeEngine.h"
#include "velto/core/settings/benchmark/BenchmarkPaneModel.h"

namespace benchmarktest {

using E = velto::EnginePreference;
using Model = velto::BenchmarkPaneModel;
namespace fs = std::filesystem;

// Writes a 16 kHz mono file of the given length when started.
class FakeRecorder : public velto::BenchmarkRecorder {
public:
    struct Script {
        fs::path folder;
        std::uint32_t frames = 16000 * 3;
        std::exception_ptr startError;
        std::exception_ptr stopError;
        int starts = 0;
        std::vector<fs::path> files;
    };
    explicit FakeRecorder(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    QCoro::Task<fs::path> start() override {
        ++script_->starts;
        if (script_->startError) std::rethrow_exception(script_->startError);
        const fs::path url = script_->folder / ("sample-" + std::to_string(script_->starts) + ".wav");
        auto format = *platform::audio::AudioFormat::standard(16000, 1);
        auto file = platform::audio::AudioFile::createForWriting(url, format);
        platform::audio::PcmBuffer buffer(format, script_->frames == 0 ? 1 : script_->frames);
        buffer.setFrameLength(script_->frames);
        if (script_->frames > 0) file.write(buffer);
        file.close();
        script_->files.push_back(url);
        co_return url;
    }
    void stop() override {
        if (script_->stopError) std::rethrow_exception(script_->stopError);
    }

private:
    std::shared_ptr<Script> script_;
};

inline std::shared_ptr<FakeRecorder::Script> makeScript(const fs::path& folder) {
    auto script = std::make_shared<FakeRecorder::Script>();
    script->folder = folder;
    return script;
}

struct BenchmarkFixture {
    testsupport::TemporaryDirectory folder{"ravik-benchmark"};
    std::shared_ptr<FakeRecorder::Script> recorder = makeScript(folder.path());
    std::shared_ptr<testsupport::ManualTimerScheduler> timers = std::make_shared<testsupport::ManualTimerScheduler>();
    std::map<E, std::shared_ptr<testsupport::FakeEngine>> engines;
    std::map<E, bool> installed{{E::appleSpeech, true}, {E::parakeetTdtV3, true}, {E::parakeetStreaming, true}};
    // Every reading of the clock moves it on by the next step (none: stands).
    std::shared_ptr<std::vector<std::chrono::milliseconds>> clockSteps = std::make_shared<std::vector<std::chrono::milliseconds>>();
    std::vector<std::weak_ptr<velto::ASREngine>> built;

    BenchmarkFixture() {
        for (E engine : velto::allEnginePreferences) {
            engines[engine] = std::make_shared<testsupport::FakeEngine>();
            engines[engine]->transcript = std::string(rawValue(engine)) + " words";
        }
    }

    Model::Services services() {
        auto now = std::make_shared<std::chrono::steady_clock::time_point>();
        return {
            [script = recorder] { return std::make_unique<FakeRecorder>(script); },
            [this](E engine) -> std::shared_ptr<velto::ASREngine> {
                // A fresh object per build that forwards to the scripted engine.
                auto copy = std::make_shared<testsupport::FakeEngine>(*engines[engine]);
                built.push_back(copy);
                return copy;
            },
            [this](E engine) { return installed[engine]; },
            timers,
            [now, steps = clockSteps] {
                if (!steps->empty()) {
                    *now += steps->front();
                    steps->erase(steps->begin());
                }
                return *now;
            },
        };
    }

    std::unique_ptr<Model> makeModel() { return std::make_unique<Model>(services()); }

    static void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    // Records a sample through the whole countdown.
    void record(Model& model) {
        model.recordSample();
        settle();
        countdown();
    }
    // Each second's sleep begins once the one before has resumed its task.
    void countdown() {
        for (int i = 0; i < 3; ++i) {
            timers->advance(std::chrono::seconds(1));
            settle();
        }
    }
    void run(Model& model) {
        model.runBenchmark();
        settle();
    }
};

}  // namespace benchmarktest
