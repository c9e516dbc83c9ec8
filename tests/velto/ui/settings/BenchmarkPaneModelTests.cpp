#include <gtest/gtest.h>

#include "BenchmarkFixture.h"
#include "velto/core/AudioRecorder.h"
#include "velto/core/kit/StatGlossary.h"
#include "velto/core/settings/benchmark/ResultRowLayout.h"

using benchmarktest::BenchmarkFixture;
using benchmarktest::E;
using benchmarktest::Model;
using velto::ResultRowLayout;
using Kind = Model::Row::Status::Kind;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(BenchmarkPaneModel, CountdownRecordsASampleMeasuredFromTheFile) {
    BenchmarkFixture f;
    f.recorder->frames = 16000 * 3 + 2240;  // 3.14 s
    auto model = f.makeModel();
    EXPECT_EQ(model->sampleStatusText(), "Record a short voice sample - speak normally for ~3 seconds.");
    EXPECT_EQ(model->sampleButtonTitle(), "Record");
    EXPECT_TRUE(model->sampleButtonIsPrimary());

    model->recordSample();
    BenchmarkFixture::settle();
    for (int remaining : {3, 2, 1}) {
        EXPECT_EQ(model->phase(), Model::Phase::recording(remaining));
        EXPECT_EQ(model->sampleStatusText(), "Recording · " + std::to_string(remaining) + "s remaining");
        EXPECT_EQ(model->sampleButtonTitle(), "Recording…");
        EXPECT_FALSE(model->buttonsEnabled());
        EXPECT_FALSE(model->sampleURL()) << "no run row while recording";
        f.timers->advance(999ms);
        BenchmarkFixture::settle();
        EXPECT_EQ(model->phase(), Model::Phase::recording(remaining));
        f.timers->advance(1ms);
        BenchmarkFixture::settle();
    }
    EXPECT_EQ(model->phase(), Model::Phase{});
    ASSERT_TRUE(model->sampleURL());
    EXPECT_NEAR(model->sampleDuration(), 3.14, 1e-9);
    EXPECT_EQ(model->sampleStatusText(), "3.1s recorded · ready to benchmark");
    EXPECT_EQ(model->sampleButtonTitle(), "Re-record");
    EXPECT_FALSE(model->sampleButtonIsPrimary());
    EXPECT_TRUE(model->buttonsEnabled());
    EXPECT_EQ(model->runButtonTitle(), "Run benchmark");
}

TEST(BenchmarkPaneModel, RunTimesOnlyTheTranscribeCallsOfEachInstalledEngine) {
    BenchmarkFixture f;
    f.installed[E::parakeetStreaming] = false;
    f.recorder->frames = 16000 * 3 + 1600;  // 3.1 s
    auto model = f.makeModel();
    f.record(*model);
    const fs::path sample = *model->sampleURL();

    // Apple: cold 2.346 s, warm 0.05 s; Parakeet TDT: cold 1 s, warm 0.25 s.
    *f.clockSteps = {0ms, 2346ms, 0ms, 50ms, 0ms, 1000ms, 0ms, 250ms};
    model->runBenchmark();
    EXPECT_EQ(model->rows(), Model::Row::initial()) << "nothing changes before the task runs";
    BenchmarkFixture::settle();

    EXPECT_EQ(model->phase().kind, Model::Phase::Kind::complete);
    EXPECT_EQ(model->runButtonTitle(), "Re-run benchmark");
    const auto& rows = model->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].status.kind, Kind::done);
    EXPECT_EQ(rows[0].text, "apple words");
    EXPECT_EQ(ResultRowLayout::timingCells(rows[0], model->sampleDuration()),
              (std::vector<ResultRowLayout::TimingCell>{{"COLD", "2.35 s", velto::StatGlossary::definition("COLD")},
                                                        {"WARM", "0.05 s", velto::StatGlossary::definition("WARM")},
                                                        {"RTF", "0.016", velto::StatGlossary::definition("RTF")}}));
    EXPECT_DOUBLE_EQ(*rows[1].coldTime, 1.0);
    EXPECT_DOUBLE_EQ(*rows[1].warmTime, 0.25);
    EXPECT_EQ(rows[2].status, (Model::Row::Status{Kind::skipped, "Not downloaded · Set active first to fetch."}));
    EXPECT_FALSE(rows[2].coldTime);

    EXPECT_EQ(f.built.size(), 2u) << "a skipped engine is never built";
    for (const auto& engine : f.built) EXPECT_TRUE(engine.expired()) << "each engine is released after its row";
    EXPECT_TRUE(fs::exists(sample));
}

TEST(BenchmarkPaneModel, RowsPassThroughColdAndWarmOneEngineAtATime) {
    BenchmarkFixture f;
    auto model = f.makeModel();
    f.record(*model);
    std::vector<std::vector<Kind>> seen;
    QObject::connect(model.get(), &Model::changed, [&] {
        std::vector<Kind> kinds;
        for (const auto& row : model->rows()) kinds.push_back(row.status.kind);
        if (seen.empty() || seen.back() != kinds) seen.push_back(kinds);
    });
    EXPECT_EQ(model->phase().kind, Model::Phase::Kind::idle);
    f.run(*model);
    const std::vector<std::vector<Kind>> expected{
        {Kind::pending, Kind::pending, Kind::pending},     {Kind::runningCold, Kind::pending, Kind::pending},
        {Kind::runningWarm, Kind::pending, Kind::pending}, {Kind::done, Kind::pending, Kind::pending},
        {Kind::done, Kind::runningCold, Kind::pending},    {Kind::done, Kind::runningWarm, Kind::pending},
        {Kind::done, Kind::done, Kind::pending},           {Kind::done, Kind::done, Kind::runningCold},
        {Kind::done, Kind::done, Kind::runningWarm},       {Kind::done, Kind::done, Kind::done},
    };
    EXPECT_EQ(seen, expected);
}

TEST(BenchmarkPaneModel, FailedPassesKeepWhatTheyHadAndTheRunGoesOn) {
    BenchmarkFixture f;
    f.engines[E::appleSpeech]->transcribeError = std::make_exception_ptr(platform::Error("No speech detected"));
    auto model = f.makeModel();
    f.record(*model);
    // The TDT engine's warm pass fails: a fake whose second call throws.
    f.run(*model);
    EXPECT_EQ(model->rows()[0].status, (Model::Row::Status{Kind::failed, "No speech detected"}));
    EXPECT_FALSE(model->rows()[0].coldTime);
    EXPECT_EQ(model->phase().kind, Model::Phase::Kind::complete);

    struct FailsWarm : testsupport::FakeEngine {
        int calls = 0;
        QCoro::Task<std::string> transcribe(std::filesystem::path url) override {
            if (++calls == 2) throw platform::Error("decoder gave up");
            co_return "first " + url.filename().string();
        }
    };
    Model::Services services = f.services();
    services.makeEngine = [](E) { return std::make_shared<FailsWarm>(); };
    *f.clockSteps = {0ms, 1200ms};
    Model warm(services);
    f.record(warm);
    f.run(warm);
    const auto& row = warm.rows()[0];
    EXPECT_EQ(row.status, (Model::Row::Status{Kind::failed, "Warm pass: decoder gave up"}));
    EXPECT_EQ(row.text, "first sample-2.wav");
    EXPECT_EQ(ResultRowLayout::timingCells(row, warm.sampleDuration()).size(), 1u);
    EXPECT_EQ(ResultRowLayout::timingCells(row, warm.sampleDuration())[0].value, "1.20 s");
    EXPECT_EQ(ResultRowLayout::statusText(row.status), "Warm pass: decoder gave up");
    EXPECT_FALSE(ResultRowLayout::isActive(row));
}

TEST(BenchmarkPaneModel, ZeroLengthSampleHasTimesButNoRtf) {
    BenchmarkFixture f;
    f.recorder->frames = 0;
    auto model = f.makeModel();
    f.record(*model);
    EXPECT_EQ(model->sampleDuration(), 0);
    EXPECT_EQ(model->sampleStatusText(), "0.0s recorded · ready to benchmark");
    f.run(*model);
    std::vector<std::string> labels;
    for (const auto& cell : ResultRowLayout::timingCells(model->rows()[0], model->sampleDuration())) labels.push_back(cell.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"COLD", "WARM"}));
    EXPECT_EQ(Model::audioDuration(f.folder / "missing.wav"), 0);
    EXPECT_EQ(Model::audioDuration(f.folder.write("noise.wav", "not audio")), 0);
}

TEST(BenchmarkPaneModel, RecorderErrorsShowTheGenericTextAndLeaveNoSample) {
    using RecorderError = velto::AudioRecorder::RecorderError;
    BenchmarkFixture f;
    auto model = f.makeModel();
    f.recorder->startError = std::make_exception_ptr(RecorderError::microphoneDenied());
    f.record(*model);
    EXPECT_EQ(model->errorMessage(), "Recording failed: The operation couldn’t be completed. (Velto.AudioRecorder.RecorderError error 1.)");
    EXPECT_EQ(model->phase(), Model::Phase{});
    EXPECT_FALSE(model->sampleURL());
    model->clearError();
    EXPECT_FALSE(model->errorMessage());

    f.recorder->startError = nullptr;
    f.recorder->stopError = std::make_exception_ptr(RecorderError::noActiveRecording());
    f.record(*model);
    EXPECT_EQ(model->errorMessage(), "Stop failed: The operation couldn’t be completed. (Velto.AudioRecorder.RecorderError error 3.)");
    EXPECT_FALSE(model->sampleURL());
    ASSERT_EQ(f.recorder->files.size(), 1u);
    EXPECT_FALSE(fs::exists(f.recorder->files[0])) << "the unusable recording is deleted";

    model->runBenchmark();
    BenchmarkFixture::settle();
    EXPECT_EQ(model->phase(), Model::Phase{}) << "no sample: nothing runs";
    EXPECT_TRUE(model->errorMessage());

    f.recorder->stopError = nullptr;
    f.record(*model);
    EXPECT_FALSE(model->errorMessage()) << "the next recording clears the banner";
}

TEST(BenchmarkPaneModel, ReRecordingResetsRowsAndDeletesTheOldSample) {
    BenchmarkFixture f;
    auto model = f.makeModel();
    f.record(*model);
    const fs::path first = *model->sampleURL();
    f.run(*model);
    model->recordSample();
    BenchmarkFixture::settle();
    EXPECT_EQ(model->rows(), Model::Row::initial());
    EXPECT_FALSE(model->sampleURL());
    EXPECT_FALSE(fs::exists(first));
    f.countdown();
    ASSERT_TRUE(model->sampleURL());
    EXPECT_NE(*model->sampleURL(), first);
}

TEST(BenchmarkPaneModel, NoSampleOutlivesThePane) {
    BenchmarkFixture f;
    {
        auto model = f.makeModel();
        f.record(*model);
        ASSERT_TRUE(fs::exists(*model->sampleURL()));
    }
    EXPECT_FALSE(fs::exists(f.recorder->files.back())) << "deleted with the pane";

    // A recording that outlives its pane finishes and removes its file.
    auto model = f.makeModel();
    model->recordSample();
    BenchmarkFixture::settle();
    model.reset();
    f.countdown();
    EXPECT_FALSE(fs::exists(f.recorder->files.back()));

    // A run that outlives its pane keeps its sample until the run is over.
    struct Waits : testsupport::FakeEngine {
        std::shared_ptr<testsupport::Gate> gate;
        QCoro::Task<std::string> transcribe(std::filesystem::path) override {
            co_await testsupport::passGate(gate);
            co_return "late";
        }
    };
    auto gate = std::make_shared<testsupport::Gate>();
    std::weak_ptr<velto::ASREngine> engine;
    Model::Services services = f.services();
    services.makeEngine = [&](E) -> std::shared_ptr<velto::ASREngine> {
        auto waits = std::make_shared<Waits>();
        waits->gate = gate;
        engine = waits;
        return waits;
    };
    auto running = std::make_unique<Model>(services);
    f.record(*running);
    const fs::path sample = *running->sampleURL();
    f.run(*running);
    running.reset();
    EXPECT_TRUE(fs::exists(sample)) << "the engine still reads it";
    gate->resolve();
    BenchmarkFixture::settle();
    EXPECT_FALSE(fs::exists(sample));
    EXPECT_TRUE(engine.expired());
}

TEST(ResultRowLayout, StatusTextsNamesAndTranscript) {
    using Status = Model::Row::Status;
    const struct {
        Status status;
        std::string text;
        bool active;
    } cases[] = {
        {{Kind::pending, {}}, "Ready to benchmark", false},
        {{Kind::skipped, "Not downloaded · Set active first to fetch."}, "Not downloaded · Set active first to fetch.", false},
        {{Kind::runningCold, {}}, "Cold pass - loading model and transcribing…", true},
        {{Kind::runningWarm, {}}, "Warm pass - re-transcribing same audio…", true},
        {{Kind::done, {}}, "Done", true},
        {{Kind::failed, "Warm pass: boom"}, "Warm pass: boom", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResultRowLayout::statusText(c.status), c.text);
        EXPECT_EQ(ResultRowLayout::isActive({E::appleSpeech, c.status, {}, {}, {}}), c.active) << c.text;
    }
    EXPECT_EQ(ResultRowLayout::engineName(E::appleSpeech), "On-device (PocketSphinx)");
    EXPECT_EQ(ResultRowLayout::engineName(E::parakeetTdtV3), "Parakeet TDT v3");
    EXPECT_EQ(ResultRowLayout::engineName(E::parakeetStreaming), "Parakeet Streaming");

    Model::Row row{E::appleSpeech, {}, {}, {}, std::string()};
    EXPECT_FALSE(ResultRowLayout::transcriptLine(row)) << "an empty transcript shows no line";
    row.text = "hello there";
    EXPECT_EQ(ResultRowLayout::transcriptLine(row), "“hello there”");
    EXPECT_TRUE(ResultRowLayout::timingCells(row, 3).empty());
}
