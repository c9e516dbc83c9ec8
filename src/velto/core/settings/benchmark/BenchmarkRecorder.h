#pragma once

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace platform::desktop {
class AudioInput;
}

namespace velto {

// The benchmark's own recorder for one voice sample: start() hands back the
// file it records into, stop() finishes it. Both throw what the recorder
// failed with. Main thread only.
class BenchmarkRecorder {
public:
    virtual ~BenchmarkRecorder() = default;
    virtual QCoro::Task<std::filesystem::path> start() = 0;
    virtual void stop() = 0;
};

// A new recorder per sample.
using BenchmarkRecorderFactory = std::function<std::unique_ptr<BenchmarkRecorder>()>;

// An AudioRecorder over a microphone of its own, made by `makeInput` for
// each sample.
BenchmarkRecorderFactory audioRecorderFactory(std::function<std::unique_ptr<platform::desktop::AudioInput>()> makeInput);

}  // namespace velto
