// One frame of the menu-bar item's moving mark as the application makes it
// (the frame tick, the drawing at device pixel ratio 2, the comparison with
// the picture shown and the tray's new pixmap), and one frame of the still
// mark pulsing while the engine prepares (the frame tick, the picture at the
// pulse's opacity, the tray's new pixmap), against the floor of QPainter
// filling the still mark's shapes into the same image. The tray item is a
// real QSystemTrayIcon that is never shown (no tray offscreen), so setting
// its icon costs the pixmap and the icon but no trip to a tray.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <filesystem>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "platform/desktop/QtPasteboard.h"
#include "support/desktop/FakeApplicationInstance.h"
#include "support/desktop/FakePermissionProbes.h"
#include "support/desktop/FakeWorkspace.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "velto/core/MenuBarViewState.h"
#include "velto/core/PermissionState.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/kit/AlertPresenting.h"
#include "velto/core/menubar/MenuBarIconLayout.h"
#include "velto/ui/kit/QtScreens.h"
#include "velto/ui/menubar/MenuBarController.h"
#include "velto/ui/menubar/TrayStatusItem.h"

using namespace velto;

namespace {

void ensureApplication() {
    static int argc = 1;
    static char name[] = "bench_menubar_icon";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The history is read from here; nothing is written.
    static const std::filesystem::path home = std::filesystem::temp_directory_path() / "bench_menubar_icon";
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.string()));
    static QApplication application(argc, argv);
}

class NoAlerts : public AlertPresenting {
public:
    std::size_t runModal(const Alert&) override { return 1; }
};

float levelAt(int i) {
    return float(0.5 + 0.5 * std::sin(i * 0.7));
}

// The application's controller on a tray item that is never shown.
struct Controller {
    platform::desktop::InMemoryUserDefaults defaults;
    NoAlerts alerts;
    platform::desktop::QtPasteboard pasteboard;
    testsupport::ManualTimerScheduler timers;
    QtScreens screens;
    testsupport::FakeApplicationInstance application;
    testsupport::FakePermissionProbes probes;
    testsupport::FakeWorkspace workspace;
    TranscriptStore transcripts;
    MenuBarViewState viewState;
    PermissionState permissions{probes, workspace, timers, "/opt/ravik/bin/ravik"};
    MenuBarController controller{transcripts,
                                 viewState,
                                 permissions,
                                 {.defaults = defaults,
                                  .alerts = alerts,
                                  .pasteboard = pasteboard,
                                  .timers = timers,
                                  .screens = screens,
                                  .application = application,
                                  .monotonicClock = timers.monotonicClock()},
                                 std::make_unique<TrayStatusItem>(Qt::black)};

    void enter(const MenuBarViewState::Phase& phase) {
        viewState.setPhase(phase);
        controller.updateButton(phase);
    }
};

void BM_MenuBarAnimatedFrame(benchmark::State& state) {
    ensureApplication();
    Controller c;
    c.enter(MenuBarViewState::Phase::recording());
    int i = 0;
    for (auto _ : state) {
        c.controller.setRecordingTintLevel(levelAt(i++));
        c.timers.advance(MenuBarIconLayout::frameInterval);
        benchmark::DoNotOptimize(c.controller.shownImage().constBits());
    }
    state.counters["angle"] = c.controller.animationPhase();
}
BENCHMARK(BM_MenuBarAnimatedFrame)->Unit(benchmark::kMicrosecond);

void BM_MenuBarPreparingFrame(benchmark::State& state) {
    ensureApplication();
    Controller c;
    c.enter(MenuBarViewState::Phase::preparing());
    for (auto _ : state) {
        c.timers.advance(MenuBarIconLayout::pulseFrameInterval);
        benchmark::DoNotOptimize(c.controller.shownImage().constBits());
    }
}
BENCHMARK(BM_MenuBarPreparingFrame)->Unit(benchmark::kMicrosecond);

void BM_MenuBarStillFloor(benchmark::State& state) {
    ensureApplication();
    using L = MenuBarIconLayout;
    QImage image(int(L::imageSize.width * L::pixelRatio), int(L::imageSize.height * L::pixelRatio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(L::pixelRatio);
    const MenuBarMarkShapes shapes = L::shapes(L::stillMark, {0, 0, L::imageSize.width, L::imageSize.height});
    auto capsule = [](const Rect& r) {
        QPainterPath path;
        path.addRoundedRect(QRectF(r.x, r.y, r.width, r.height), r.width / 2, r.width / 2);
        return path;
    };
    QPainterPath mark;
    for (const Rect& bar : shapes.bars) mark.addPath(capsule(bar));
    mark.addPath(capsule(*shapes.needleUpper));
    mark.addPath(capsule(*shapes.needleLower));
    mark.addEllipse(QRectF(shapes.dot.x, shapes.dot.y, shapes.dot.width, shapes.dot.height));
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, L::imageSize.height);
        painter.scale(1, -1);
        painter.fillPath(mark, Qt::black);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_MenuBarStillFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
