#include <gtest/gtest.h>

#include <QWindow>

#include "support/x11/X11TestSupport.h"
#include "velto/core/settings/SettingsRootModel.h"
#include "velto/ui/kit/QtScreens.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/BenchmarkFixture.h"
#include "velto/ui/settings/SettingsFixture.h"
#include "velto/ui/settings/SettingsRootView.h"
#include "velto/ui/settings/SettingsSidebar.h"
#include "velto/ui/settings/SettingsWindow.h"
#include "velto/ui/settings/SettingsWindowController.h"
#include "velto/ui/settings/SidebarRow.h"
#include "velto/ui/settings/developer/DeveloperPane.h"

using testsupport::eventually;
using velto::SettingsPane;

namespace {

void clickAt(QWidget& widget) {
    const QPoint at = widget.mapToGlobal(widget.rect().center());
    testsupport::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

}  // namespace

TEST(SettingsPanesX11, DeveloperPaneThroughSevenTapsAndBenchmarkWithAFakeRecorder) {
    testsupport::SettingsFixture f;
    velto::QtScreens screens;
    f.screenSource = &screens;
    testsupport::TemporaryDirectory folder{"ravik-benchmark"};
    auto script = benchmarktest::makeScript(folder.path());
    velto::SettingsServices services = f.services();
    services.benchmarkRecorder = [script] { return std::make_unique<benchmarktest::FakeRecorder>(script); };
    velto::SettingsWindowController controller(f.objects(), services);
    controller.show(SettingsPane::benchmark);
    auto* window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(eventually([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    auto& root = window->rootView();
    ASSERT_EQ(root.pane()->objectName(), "benchmarkPane");

    auto* record = root.pane()->findChild<velto::VeltoButton*>("sampleButton");
    ASSERT_NE(record, nullptr);
    clickAt(*record);
    ASSERT_TRUE(eventually([&] { return record->title() == "Recording…"; }));
    for (int i = 0; i < 3; ++i) {
        f.timers.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(eventually([&] { return record->title() == "Re-record"; }));
    EXPECT_TRUE(root.pane()->findChild<QWidget*>("runRow")->isVisible());

    auto* version = root.sidebar().findChild<QWidget*>("versionLabel");
    ASSERT_NE(version, nullptr);
    EXPECT_FALSE(root.sidebar().row(SettingsPane::developer)->isVisible());
    for (int tap = 0; tap < 7; ++tap) clickAt(*version);
    ASSERT_TRUE(eventually([&] { return root.sidebar().row(SettingsPane::developer)->isVisible(); }));
    velto::SidebarRow* row = root.sidebar().row(SettingsPane::developer);
    const QPoint at = row->mapToGlobal(row->body().center().toPoint());
    testsupport::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    ASSERT_TRUE(eventually([&] { return root.model().selected() == SettingsPane::developer; }));
    ASSERT_NE(qobject_cast<velto::DeveloperPane*>(root.pane()), nullptr);
    EXPECT_TRUE(root.pane()->isVisible());
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(script->files.back()); })) << "the benchmark pane took its sample with it";
    window->close();
}
