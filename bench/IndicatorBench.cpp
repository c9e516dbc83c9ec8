// One level report of the pill with its repaint, and one frame of the sonic
// orb, each drawn at device pixel ratio 2 into an image, against the floor of
// QPainter drawing the same shapes into the same image without any widget
// (shadows blurred once beforehand, the font made once). The looks run as in
// the application: shown (offscreen), on Qt timers, screens and the clock.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "platform/desktop/QtTimerScheduler.h"
#include "velto/core/indicators/IndicatorContext.h"
#include "velto/core/indicators/PillLayout.h"
#include "velto/core/indicators/SonicOrbLayout.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/OverlayPill.h"
#include "velto/ui/indicators/OverlaySonicOrb.h"
#include "velto/ui/indicators/SonicOrbView.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/QtScreens.h"
#include "velto/ui/kit/SoftShadow.h"
#include "velto/ui/kit/Text.h"

using namespace velto;

namespace {

constexpr double ratio = 2;

void ensureApplication() {
    static int argc = 1;
    static char name[] = "bench_indicators";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
}

struct Services {
    platform::desktop::QtTimerScheduler timers;
    QtScreens screens;
    platform::desktop::InMemoryUserDefaults defaults;
    IndicatorContext context{timers, Animator(timers), systemWallClock(), screens, [] { return true; }, defaults, {}};
};

QImage canvas(QSize logical) {
    QImage image(logical * int(ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

float levelAt(int i) {
    return float(0.5 + 0.5 * std::sin(i * 0.7));
}

void BM_PillLevelReport(benchmark::State& state) {
    ensureApplication();
    Services services;
    OverlayPill pill(services.context);
    pill.showRecording();
    QWidget* view = pill.panel()->view();
    QImage image = canvas(view->size());
    int i = 0;
    for (auto _ : state) {
        pill.update(levelAt(i++));
        image.fill(Qt::transparent);
        view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PillLevelReport)->Unit(benchmark::kMicrosecond);

void BM_PillFloor(benchmark::State& state) {
    ensureApplication();
    using L = PillLayout;
    QFont font(kit::monospacedFamily);
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    const QString label = "0:00";
    const double lineHeight = QFontMetricsF(font).lineSpacing();
    const auto g = L::geometry(QFontMetricsF(font).horizontalAdvance(label), lineHeight);
    QImage image = canvas(QSize(int(std::ceil(g.size.width)), int(std::ceil(g.size.height))));
    const QRectF capsuleRect(g.capsule.x, g.capsule.y, g.capsule.width, g.capsule.height);
    QPainterPath capsule;
    capsule.addRoundedRect(capsuleRect, capsuleRect.height() / 2, capsuleRect.height() / 2);
    QPainterPath dot;
    dot.addEllipse(QRectF(g.dot.x, g.dot.y, g.dot.width, g.dot.height));
    kit::SoftShadow shadow(L::shadow, L::shadowRadius, {0, L::shadowOffsetY});
    kit::SoftShadow glow(L::dotGlow, L::dotGlowRadius, {0, 0});
    std::array<float, 7> levels{};
    levels.fill(0.05f);
    int i = 0;
    for (auto _ : state) {
        std::rotate(levels.begin(), levels.begin() + 1, levels.end());
        levels.back() = L::scaledLevel(levelAt(i++));
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        shadow.paint(painter, capsule);
        painter.fillPath(capsule, kit::color(L::surface.opacity(L::surfaceOpacity)));
        painter.setPen(QPen(kit::color(L::border), L::borderWidth));
        painter.drawRoundedRect(capsuleRect.adjusted(0.5, 0.5, -0.5, -0.5), capsuleRect.height() / 2 - 0.5, capsuleRect.height() / 2 - 0.5);
        glow.paint(painter, dot);
        painter.fillPath(dot, kit::color(L::live));
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::color(L::textPrimary));
        for (std::size_t b = 0; b < levels.size(); ++b) {
            const Rect bar = L::barRect(g, b, L::barHeight(levels[b]));
            painter.drawRoundedRect(QRectF(bar.x, bar.y, bar.width, bar.height), 1, 1);
        }
        painter.setFont(font);
        painter.setPen(kit::color(L::textSecondary));
        painter.drawText(QPointF(g.labelTopLeft.x, g.labelTopLeft.y + QFontMetricsF(font).ascent()), label);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PillFloor)->Unit(benchmark::kMicrosecond);

void BM_SonicOrbFrame(benchmark::State& state) {
    ensureApplication();
    Services services;
    OverlaySonicOrb orb(services.context);
    orb.showRecording();
    auto* view = static_cast<SonicOrbView*>(orb.panel()->view());
    // Past its growing in.
    while (view->opacity() < 1) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QImage image = canvas(view->size());
    for (auto _ : state) {
        view->advanceFrame();
        image.fill(Qt::transparent);
        view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SonicOrbFrame)->Unit(benchmark::kMicrosecond);

void BM_SonicOrbFloor(benchmark::State& state) {
    ensureApplication();
    using L = SonicOrbLayout;
    QImage image = canvas(QSize(int(L::viewSide), int(L::viewSide)));
    const QRectF disc(L::padding, L::padding, L::disc, L::disc);
    QPainterPath discPath;
    discPath.addEllipse(disc);
    kit::SoftShadow shadow(L::shadow, L::shadowRadius, {0, L::shadowOffsetY});
    const QColor colors[] = {kit::color(L::rings[0].color), kit::color(L::rings[1].color)};
    const double twoPi = 2 * std::numbers::pi;
    for (auto _ : state) {
        const double t = L::timelineSeconds(std::chrono::system_clock::now());
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        shadow.paint(painter, discPath);
        painter.fillPath(discPath, kit::color(L::surface.opacity(L::surfaceOpacity)));
        painter.setPen(QPen(kit::color(L::discBorder), L::discBorderWidth));
        painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
        const double k = 0.5 + 0.55 * 0.4;
        for (std::size_t r = 0; r < 2; ++r) {
            const auto& ring = L::rings[r];
            const double phase = ring.direction * t * 1.2 * twoPi;
            QPainterPath path;
            for (int i = 0; i <= 100; ++i) {
                const double theta = i / 100.0 * twoPi;
                const double radius = 11 + k * ring.amplitude * std::sin(phase + ring.frequency * theta);
                const QPointF p(disc.center().x() + std::cos(theta) * radius, disc.center().y() + std::sin(theta) * radius);
                i == 0 ? path.moveTo(p) : path.lineTo(p);
            }
            path.closeSubpath();
            painter.strokePath(path, QPen(colors[r], L::ringLineWidth));
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SonicOrbFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
