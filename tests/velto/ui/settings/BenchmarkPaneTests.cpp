#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "BenchmarkFixture.h"
#include "SettingsFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/AudioRecorder.h"
#include "velto/core/kit/StatGlossary.h"
#include "velto/core/settings/benchmark/ResultRowLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/SettingsPaneFactory.h"
#include "velto/ui/settings/benchmark/ResultRow.h"
#include "velto/ui/settings/engines/EngineStatusIcon.h"

using benchmarktest::BenchmarkFixture;
using benchmarktest::E;
using benchmarktest::FakeRecorder;
using benchmarktest::Model;
using Kind = Model::Row::Status::Kind;
using velto::VeltoButton;
using namespace std::chrono_literals;

namespace {

struct PaneFixture : testsupport::SettingsFixture {
    testsupport::TemporaryDirectory folder{"ravik-benchmark"};
    std::shared_ptr<FakeRecorder::Script> recorder = benchmarktest::makeScript(folder.path());
    velto::SettingsServices shared = [this] {
        velto::SettingsServices services = this->services();
        services.benchmarkRecorder = [script = recorder] { return std::make_unique<FakeRecorder>(script); };
        return services;
    }();
    velto::SettingsPaneContext paneContext = context(shared);

    std::unique_ptr<QWidget> pane() {
        std::unique_ptr<QWidget> built(velto::makeSettingsPane(velto::SettingsPane::benchmark, paneContext, nullptr));
        built->resize(860, 1100);
        built->show();
        testsupport::layOut(*built);
        return built;
    }
    void countdown() {
        for (int i = 0; i < 3; ++i) {
            timers.advance(1s);
            BenchmarkFixture::settle();
        }
    }
};

std::string text(QWidget& root, const char* name) {
    auto* label = testsupport::control<velto::kit::Label>(root, name);
    return label ? label->text() : "";
}

bool shows(QWidget& root, const char* name) {
    auto* widget = root.findChild<QWidget*>(name);
    return widget && widget->isVisibleTo(&root);
}

}  // namespace

TEST(BenchmarkPane, RecordingThroughTheSampleButton) {
    PaneFixture f;
    f.recorder->frames = 16000 * 3 + 1600;
    auto pane = f.pane();
    auto* sampleButton = testsupport::control<VeltoButton>(*pane, "sampleButton");
    ASSERT_TRUE(sampleButton);
    EXPECT_EQ(sampleButton->title(), "Record");
    EXPECT_EQ(sampleButton->systemImage(), "mic.fill");
    EXPECT_EQ(sampleButton->kind(), velto::VeltoBtnKind::primary);
    EXPECT_FALSE(shows(*pane, "runRow"));
    EXPECT_FALSE(shows(*pane, "errorBanner"));
    EXPECT_TRUE(shows(*pane, "resultRow:apple"));
    EXPECT_TRUE(shows(*pane, "interpretationCard"));

    QTest::mouseClick(sampleButton, Qt::LeftButton);
    BenchmarkFixture::settle();
    EXPECT_EQ(text(*pane, "sampleStatus"), "Recording · 3s remaining");
    EXPECT_EQ(sampleButton->title(), "Recording…");
    EXPECT_FALSE(sampleButton->systemImage());
    EXPECT_FALSE(sampleButton->isEnabled());
    EXPECT_FALSE(shows(*pane, "runRow"));

    f.countdown();
    EXPECT_EQ(text(*pane, "sampleStatus"), "3.1s recorded · ready to benchmark");
    EXPECT_EQ(sampleButton->title(), "Re-record");
    EXPECT_EQ(sampleButton->kind(), velto::VeltoBtnKind::secondary);
    EXPECT_TRUE(sampleButton->isEnabled());
    ASSERT_TRUE(shows(*pane, "runRow"));
    auto* runButton = testsupport::control<VeltoButton>(*pane, "runButton");
    EXPECT_EQ(runButton->title(), "Run benchmark");
    EXPECT_EQ(runButton->systemImage(), "play.fill");
    EXPECT_TRUE(runButton->isEnabled());

    const auto sample = f.recorder->files.back();
    pane.reset();
    EXPECT_FALSE(std::filesystem::exists(sample)) << "the sample goes with the pane";
}

TEST(BenchmarkPane, ErrorBannerShowsAndCloses) {
    PaneFixture f;
    f.recorder->startError = std::make_exception_ptr(velto::AudioRecorder::RecorderError::alreadyRecording());
    auto pane = f.pane();
    QTest::mouseClick(testsupport::control<VeltoButton>(*pane, "sampleButton"), Qt::LeftButton);
    BenchmarkFixture::settle();
    ASSERT_TRUE(shows(*pane, "errorBanner"));
    EXPECT_EQ(testsupport::control<QLabel>(*pane, "errorMessage")->text().toStdString(),
              "Recording failed: The operation couldn’t be completed. (Velto.AudioRecorder.RecorderError error 2.)");
    QTest::mouseClick(testsupport::control<QAbstractButton>(*pane, "errorCloseButton"), Qt::LeftButton);
    EXPECT_FALSE(shows(*pane, "errorBanner"));
}

TEST(ResultRow, ShowsStatusTranscriptAndFigures) {
    PaneFixture f;
    const velto::Animator& animator = f.paneContext.animator;
    struct Case {
        Model::Row row;
        double duration;
        std::optional<std::string> symbol;  // nothing: the spinner
        std::vector<std::string> cells;
        bool transcript;
    } cases[] = {
        {{E::appleSpeech, {}, {}, {}, {}}, 3, "circle", {}, false},
        {{E::parakeetTdtV3, {Kind::runningWarm, {}}, 1.5, {}, "hello"}, 3, std::nullopt, {"COLD"}, true},
        {{E::parakeetTdtV3, {Kind::failed, "Warm pass: x"}, 1.5, {}, "hello"}, 3, "exclamationmark.triangle.fill", {"COLD"}, true},
        {{E::parakeetStreaming, {Kind::done, {}}, 2.346, 0.05, ""}, 3.1, "checkmark.circle.fill", {"COLD", "WARM", "RTF"}, false},
        {{E::parakeetStreaming, {Kind::done, {}}, 2.346, 0.05, "hi"}, 0, "checkmark.circle.fill", {"COLD", "WARM"}, true},
    };
    for (const Case& c : cases) {
        velto::ResultRow view(c.row, c.duration, animator);
        view.resize(700, 90);
        view.show();
        testsupport::layOut(view);
        SCOPED_TRACE(velto::ResultRowLayout::statusText(c.row.status));
        EXPECT_EQ(testsupport::control<velto::EngineStatusIcon>(view, "statusIcon")->symbol(), c.symbol);
        EXPECT_EQ(shows(view, "transcript"), c.transcript);
        std::vector<std::string> cells;
        for (const char* label : {"COLD", "WARM", "RTF"}) {
            const std::string name = std::string("timingCell:") + label;
            if (auto* cell = view.findChild<QWidget*>(name.c_str())) {
                cells.push_back(label);
                EXPECT_TRUE(cell->toolTip().contains(QString::fromStdString(velto::StatGlossary::definition(label)))) << label;
            }
        }
        EXPECT_EQ(cells, c.cells);
    }
    velto::ResultRow view({E::appleSpeech, {Kind::done, {}}, 2.346, 0.05, "said"}, 3.1, animator);
    EXPECT_EQ(text(*view.findChild<QWidget*>("timingCell:RTF"), "cellValue"), "0.016");
    EXPECT_EQ(text(view, "transcript"), "“said”");
    EXPECT_EQ(text(view, "engineName"), "On-device (PocketSphinx)");
}
