#include "velto/core/settings/benchmark/BenchmarkPaneModel.h"

#include <cstdio>
#include <system_error>

#include "platform/audio/AudioFile.h"
#include "platform/sys/Error.h"
#include "velto/core/ASREngine.h"
#include "velto/core/AudioRecorder.h"
#include "velto/core/MainTask.h"

namespace velto {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct BenchmarkPaneModel::State {
    Services services;
    std::optional<fs::path> sampleURL;
    double sampleDuration = 0;
    Phase phase;
    std::vector<Row> rows = Row::initial();
    std::optional<std::string> errorMessage;

    std::function<void()> onChange;  // the pane's; cleared when it goes
    bool paneGone = false;
    std::shared_ptr<MainTask> task;

    void notify() const {
        if (onChange) onChange();
    }
    void deleteSample() {
        if (!sampleURL) return;
        std::error_code ignored;  // nothing to do about a sample that cannot go
        fs::remove(*sampleURL, ignored);
        sampleURL.reset();
        sampleDuration = 0;
    }
    // No sample outlives its pane.
    void finishOperation() {
        if (paneGone) deleteSample();
    }
    void setRow(std::size_t index, Row row) {
        rows[index] = std::move(row);
        notify();
    }
};

namespace {

using State = BenchmarkPaneModel::State;
using Row = BenchmarkPaneModel::Row;
using Status = Row::Status;

QCoro::Task<> recordSampleTask(std::shared_ptr<State> state) {
    state->rows = Row::initial();
    state->errorMessage.reset();
    state->deleteSample();
    state->notify();

    std::unique_ptr<BenchmarkRecorder> recorder = state->services.makeRecorder();
    fs::path url;
    try {
        url = co_await recorder->start();
    } catch (...) {
        state->errorMessage = "Recording failed: " + BenchmarkPaneModel::localizedDescription(std::current_exception());
        state->phase = {};
        state->notify();
        co_return;
    }
    for (int remaining = 3; remaining >= 1; --remaining) {
        state->phase = BenchmarkPaneModel::Phase::recording(remaining);
        state->notify();
        co_await sleepFor(state->services.timers, 1s);
    }
    try {
        recorder->stop();
    } catch (...) {
        state->errorMessage = "Stop failed: " + BenchmarkPaneModel::localizedDescription(std::current_exception());
        state->phase = {};
        AudioRecorder::cleanup(url);  // a sample nobody will use is not kept
        state->notify();
        co_return;
    }
    state->sampleURL = url;
    state->sampleDuration = state->services.audioDuration(url);
    state->phase = {};
    state->notify();
}

QCoro::Task<> runEngine(std::shared_ptr<State> state, std::size_t index, fs::path url) {
    Row row = state->rows[index];
    if (!state->services.isInstalled(row.id)) {
        row.status = {Status::Kind::skipped, BenchmarkPaneModel::skippedReason};
        state->setRow(index, row);
        co_return;
    }
    std::shared_ptr<ASREngine> engine = state->services.makeEngine(row.id);
    row.status = {Status::Kind::runningCold, {}};
    state->setRow(index, row);

    const auto seconds = [](auto duration) { return std::chrono::duration<double>(duration).count(); };
    try {
        const auto t0 = state->services.clock();
        std::string text = co_await engine->transcribe(url);
        row.coldTime = seconds(state->services.clock() - t0);
        row.text = std::move(text);
        row.status = {Status::Kind::runningWarm, {}};
    } catch (...) {
        row.status = {Status::Kind::failed, BenchmarkPaneModel::localizedDescription(std::current_exception())};
    }
    state->setRow(index, row);
    if (row.status.kind == Status::Kind::failed) co_return;

    try {
        const auto t1 = state->services.clock();
        co_await engine->transcribe(url);
        row.warmTime = seconds(state->services.clock() - t1);
        row.status = {Status::Kind::done, {}};
    } catch (...) {
        row.status = {Status::Kind::failed, "Warm pass: " + BenchmarkPaneModel::localizedDescription(std::current_exception())};
    }
    engine.reset();  // released before the next engine is built
    state->setRow(index, row);
}

QCoro::Task<> runBenchmarkTask(std::shared_ptr<State> state) {
    if (!state->sampleURL) co_return;
    const fs::path url = *state->sampleURL;
    state->phase = {BenchmarkPaneModel::Phase::Kind::benchmarking, 0};
    state->errorMessage.reset();
    state->rows = Row::initial();
    state->notify();
    for (std::size_t index = 0; index < state->rows.size(); ++index) co_await runEngine(state, index, url);
    state->phase = {BenchmarkPaneModel::Phase::Kind::complete, 0};
    state->notify();
}

void startOperation(const std::shared_ptr<State>& state, QCoro::Task<> (*operation)(std::shared_ptr<State>)) {
    state->task = MainTask::start([state, operation](MainTask&) -> QCoro::Task<> {
        co_await operation(state);
        state->finishOperation();
    });
}

}  // namespace

std::vector<Row> Row::initial() {
    std::vector<Row> rows;
    for (EnginePreference engine : allEnginePreferences) rows.push_back({engine, {}, {}, {}, {}});
    return rows;
}

BenchmarkPaneModel::BenchmarkPaneModel(Services services, QObject* parent) : QObject(parent), state_(std::make_shared<State>()) {
    state_->services = std::move(services);
    state_->onChange = [this] { emit changed(); };
}

BenchmarkPaneModel::~BenchmarkPaneModel() {
    state_->onChange = nullptr;
    state_->paneGone = true;
    if (!state_->task || state_->task->isFinished()) state_->deleteSample();
}

const std::optional<fs::path>& BenchmarkPaneModel::sampleURL() const {
    return state_->sampleURL;
}
double BenchmarkPaneModel::sampleDuration() const {
    return state_->sampleDuration;
}
BenchmarkPaneModel::Phase BenchmarkPaneModel::phase() const {
    return state_->phase;
}
const std::vector<Row>& BenchmarkPaneModel::rows() const {
    return state_->rows;
}
const std::optional<std::string>& BenchmarkPaneModel::errorMessage() const {
    return state_->errorMessage;
}

void BenchmarkPaneModel::clearError() {
    state_->errorMessage.reset();
    state_->notify();
}

void BenchmarkPaneModel::recordSample() {
    startOperation(state_, recordSampleTask);
}
void BenchmarkPaneModel::runBenchmark() {
    startOperation(state_, runBenchmarkTask);
}

QCoro::Task<> BenchmarkPaneModel::completion() {
    if (std::shared_ptr<MainTask> task = state_->task) co_await task->completion();
}

double BenchmarkPaneModel::audioDuration(const fs::path& url) {
    try {
        const platform::audio::AudioFile file = platform::audio::AudioFile::openForReading(url);
        const double rate = file.processingFormat().sampleRate;
        return rate > 0 ? static_cast<double>(file.length()) / rate : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string BenchmarkPaneModel::localizedDescription(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AudioRecorder::RecorderError& recorderError) {
        return "The operation couldn’t be completed. (Velto.AudioRecorder.RecorderError error " +
               std::to_string(static_cast<int>(recorderError.kind())) + ".)";
    } catch (...) {
        return platform::describe(std::current_exception());
    }
}

std::string BenchmarkPaneModel::sampleStatusText() const {
    if (phase().isRecording()) return "Recording · " + std::to_string(phase().remaining) + "s remaining";
    if (!sampleURL()) return "Record a short voice sample - speak normally for ~3 seconds.";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", sampleDuration());
    return std::string(seconds) + "s recorded · ready to benchmark";
}

std::string BenchmarkPaneModel::sampleButtonTitle() const {
    if (phase().isRecording()) return "Recording…";
    return sampleURL() ? "Re-record" : "Record";
}

bool BenchmarkPaneModel::buttonsEnabled() const {
    return !phase().isRecording() && phase().kind != Phase::Kind::benchmarking;
}

std::string BenchmarkPaneModel::runButtonTitle() const {
    switch (phase().kind) {
        case Phase::Kind::benchmarking:
            return "Running benchmark…";
        case Phase::Kind::complete:
            return "Re-run benchmark";
        default:
            return "Run benchmark";
    }
}

}  // namespace velto
