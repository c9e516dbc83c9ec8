#pragma once

#include <QObject>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velto/core/EnginePreference.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/settings/benchmark/BenchmarkRecorder.h"

namespace platform::desktop {
class TimerScheduler;
}

namespace velto {

class ASREngine;

// The benchmark pane's state and its two operations: recording one voice
// sample and timing every installed engine on it, cold and warm. The state
// lives in an object that a running operation shares, so an operation that
// outlives the pane finishes without touching it. Main thread only.
class BenchmarkPaneModel : public QObject {
    Q_OBJECT

public:
    struct Phase {
        enum class Kind { recording, idle, benchmarking, complete };
        Kind kind = Kind::idle;
        int remaining = 0;  // countdown seconds while recording: 3, 2, 1

        static Phase recording(int remaining) { return {Kind::recording, remaining}; }
        bool isRecording() const { return kind == Kind::recording; }
        bool operator==(const Phase&) const = default;
    };

    struct Row {
        struct Status {
            enum class Kind { skipped, failed, pending, runningCold, runningWarm, done };
            Kind kind = Kind::pending;
            std::string text;  // the reason or the message

            bool operator==(const Status&) const = default;
        };

        EnginePreference id;
        Status status;
        std::optional<double> coldTime;  // seconds
        std::optional<double> warmTime;
        std::optional<std::string> text;  // the cold pass's transcript

        // One pending row per engine, in the order of a run.
        static std::vector<Row> initial();
        bool operator==(const Row&) const = default;
    };

    static constexpr const char* skippedReason = "Not downloaded · Set active first to fetch.";

    struct Services {
        BenchmarkRecorderFactory makeRecorder;
        std::function<std::shared_ptr<ASREngine>(EnginePreference)> makeEngine;
        std::function<bool(EnginePreference)> isInstalled;
        // The countdown's seconds.
        std::shared_ptr<platform::desktop::TimerScheduler> timers;
        // Times the passes.
        MonotonicClock clock;
        // The sample's length in seconds.
        std::function<double(const std::filesystem::path&)> audioDuration = BenchmarkPaneModel::audioDuration;
    };

    explicit BenchmarkPaneModel(Services services, QObject* parent = nullptr);
    // Deletes the sample now, or once an operation still running has ended.
    ~BenchmarkPaneModel() override;

    const std::optional<std::filesystem::path>& sampleURL() const;
    double sampleDuration() const;
    Phase phase() const;
    const std::vector<Row>& rows() const;
    const std::optional<std::string>& errorMessage() const;
    void clearError();

    // Start their operation on a later turn of the event loop and return.
    void recordSample();
    void runBenchmark();
    // Ends once the operation last started has (at once when none runs).
    QCoro::Task<> completion();

    // The file's length in frames over its rate; 0 when it cannot be read.
    static double audioDuration(const std::filesystem::path& url);
    // An error's text in the banner: the recorder's own texts are not
    // user-facing, so those get the generic form.
    static std::string localizedDescription(std::exception_ptr error);

    // What the pane shows.
    std::string sampleStatusText() const;
    std::string sampleButtonTitle() const;
    bool sampleButtonIsPrimary() const { return !sampleURL(); }
    bool buttonsEnabled() const;  // both buttons
    std::string runButtonTitle() const;

    struct State;

signals:
    void changed();

private:
    std::shared_ptr<State> state_;
};

}  // namespace velto
