// One level report of the pill with its repaint, and one frame of the sonic
// orb, each drawn at device pixel ratio 2 into an image, against the floor of
// QPainter drawing the same shapes into the same image without any widget
// (shadows blurred once beforehand, the font made once). The looks run as in
// the application: shown (offscreen), on Qt timers, screens and the clock.
// One display frame of the floating pill while recording, shown offscreen on
// screens of ratio 2: what 16 ms bring (the waveform's and the dot's frames,
// a level report, the elapsed time's tick every sixth frame) and the repaint
// Qt then makes of the region they asked for, through the window's backing
// store; against the waveform alone, its three traces built and stroked into
// an image of the waveform's size ("painted" is the area repainted a frame,
// in square points).
// Previews of a long transcript, 20 KB and 200 KB in one paragraph: a history
// row's and the tray popover's text laid out and painted as a new label, and
// the transcript bar's two lines cut at the head; they cost what the lines
// show, so both sizes take about the same time.
// Whole windows with a transcript of one sentence (0 KB, the floor) and of
// 20 KB, 200 KB and 2 MB in one paragraph: the history pane opened with it as
// the newest entry, which its detail shows (made, shown, laid out and
// painted, as opening the pane does), and the transcript popup showing it
// (fitted, placed, laid out and painted). A full history, 50 entries of one
// sentence, 20 KB or 200 KB each: the pane opened, and a click on a row
// until the pane is laid out and painted again.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "PaneContext.h"
#include "platform/desktop/InMemoryUserDefaults.h"
#include "platform/desktop/QtTimerScheduler.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "velto/core/indicators/FloatingPillLayout.h"
#include "velto/core/indicators/IndicatorContext.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/indicators/PillLayout.h"
#include "velto/core/indicators/SonicOrbLayout.h"
#include "velto/core/indicators/TranscriptBarLayout.h"
#include "velto/core/kit/TextTruncation.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/menubar/MenuBarPopoverLayout.h"
#include "velto/core/settings/history/HistoryPaneLayout.h"
#include "velto/ui/TranscriptPopup.h"
#include "velto/ui/indicators/OverlayFloatingPill.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/OverlayPill.h"
#include "velto/ui/indicators/OverlaySonicOrb.h"
#include "velto/ui/indicators/SonicOrbView.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/LazyList.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/QtScreens.h"
#include "velto/ui/kit/SoftShadow.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/settings/history/HistoryPane.h"

using namespace velto;

namespace {

constexpr double ratio = 2;

void ensureApplication() {
    static int argc = 1;
    static char name[] = "bench_indicators";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // One screen of ratio 2, so windows that are shown paint as on such a screen.
        const auto screens = std::filesystem::temp_directory_path() / "bench_indicators_screens.json";
        std::ofstream(screens) << R"({"screens":[{"name":"main","x":0,"y":0,"width":1440,"height":900,"logicalDpi":96,)"
                               << R"("logicalBaseDpi":96,"dpr":2}]})";
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(screens.string()));
    }
    // The history the window benchmarks record goes to a folder of their own.
    const auto data = std::filesystem::temp_directory_path() / "bench_indicators";
    std::filesystem::create_directories(data);
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.string()));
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

// Paints the widget over a cleared image, as a window's repaint does.
void paint(QWidget& widget, QImage& image) {
    image.fill(Qt::transparent);
    widget.render(&image);
    benchmark::DoNotOptimize(image.constBits());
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
        paint(*view, image);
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
        paint(*view, image);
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

// Adds up the area of the paint events a widget gets.
class PaintedArea : public QObject {
public:
    explicit PaintedArea(QWidget& widget) { widget.installEventFilter(this); }
    double total = 0;
    int events = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) total += double(rect.width()) * rect.height();
            ++events;
        }
        return false;
    }
};

void BM_FloatingPillFrame(benchmark::State& state) {
    ensureApplication();
    testsupport::ManualTimerScheduler timers;
    QtScreens screens;
    platform::desktop::InMemoryUserDefaults defaults;
    const auto epoch = std::chrono::system_clock::now();
    IndicatorContext context{
        timers, Animator(timers, timers.monotonicClock()), [&] { return epoch + timers.now(); }, screens, [] { return true; }, defaults,
        {}};
    OverlayFloatingPill pill(context);
    pill.showRecording();
    pill.updatePartial("send the quarterly numbers to Dana before Friday");
    timers.advance(std::chrono::milliseconds(400));  // past the fade-in
    QCoreApplication::processEvents();               // shown, exposed and painted whole
    PaintedArea painted(*pill.panel()->view());
    int i = 0;
    for (auto _ : state) {
        pill.update(levelAt(i++));
        timers.advance(Animator::frameInterval);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    if (painted.events == 0) state.SkipWithError("the pill was never repainted");
    state.counters["painted"] = painted.total / double(state.iterations());
}
BENCHMARK(BM_FloatingPillFrame)->Unit(benchmark::kMicrosecond);

void BM_FloatingPillWaveformAlone(benchmark::State& state) {
    ensureApplication();
    using L = FloatingPillLayout;
    QImage image = canvas(QSize(int(L::waveformSize.width), int(L::waveformSize.height)));
    const auto epoch = std::chrono::system_clock::now();
    int i = 0;
    for (auto _ : state) {
        const double seconds = OverlayChrome::timelineSeconds(epoch + i * Animator::frameInterval);
        const float pulse = L::smoothedPulse(0.5f, levelAt(i++));
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& trace : L::traces) {
            const auto points = L::tracePath(pulse, trace, seconds);
            QPainterPath path(QPointF(points[0].x, points[0].y));
            for (std::size_t p = 1; p < points.size(); ++p) path.lineTo(points[p].x, points[p].y);
            painter.strokePath(path, QPen(kit::color(trace.color), L::traceLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FloatingPillWaveformAlone)->Unit(benchmark::kMicrosecond);

// Dictated English of `bytes` bytes in one paragraph, words of varied lengths.
std::string transcript(std::size_t bytes) {
    const char* words[] = {"so",     "the",    "quarterly", "numbers", "look",   "better", "than",  "we",   "expected",
                           "and",    "I",      "think",     "Dana",    "should", "send",   "them",  "to",   "everyone",
                           "before", "Friday", "because",   "the",     "board",  "meets",  "early", "next", "week"};
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        if (!text.empty()) text += ' ';
        text += words[(i * 7 + i / 5) % std::size(words)];
    }
    text.resize(bytes);
    return text;
}

// A new label with the text, laid out at the width it gets and painted, as a pane that opens
// does.
void previewLabel(benchmark::State& state, const std::string& text, const TextRole& role, std::size_t lines, int width) {
    ensureApplication();
    QImage image = canvas(QSize(width, 80));
    for (auto _ : state) {
        kit::Label label(text, role, VeltoStyle::fg1);
        label.setLineLimit(lines);
        benchmark::DoNotOptimize(label.sizeHint());
        label.resize(width, label.heightForWidth(width));
        paint(label, image);
    }
}

// The row lays out the transcript's start only.
void BM_HistoryRowPreview(benchmark::State& state) {
    using L = HistoryPaneLayout;
    const std::string text = kit::leadingText(transcript(std::size_t(state.range(0)) << 10), L::rowTextBytes);
    previewLabel(state, text, L::rowTextRole, std::size_t(L::rowTextLines), 360);
}
BENCHMARK(BM_HistoryRowPreview)->Arg(20)->Arg(200)->ArgName("KB")->Unit(benchmark::kMillisecond);

void BM_TrayPopoverPreview(benchmark::State& state) {
    using L = MenuBarPopoverLayout;
    previewLabel(state, transcript(std::size_t(state.range(0)) << 10), L::transcriptRole, L::transcriptLines, int(L::width) - 32);
}
BENCHMARK(BM_TrayPopoverPreview)->Arg(20)->Arg(200)->ArgName("KB")->Unit(benchmark::kMillisecond);

void BM_TranscriptBarPreview(benchmark::State& state) {
    ensureApplication();
    using L = TranscriptBarLayout;
    const std::string text = transcript(std::size_t(state.range(0)) << 10);
    const double width = L::geometry(L::barWidth(1440), kit::textWidth("TRANSCRIBING", L::caption)).textWidth;
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::headTruncatedLines(text, width, L::transcriptLines, kit::textMeasure(L::transcript)));
}
BENCHMARK(BM_TranscriptBarPreview)->Arg(20)->Arg(200)->ArgName("KB")->Unit(benchmark::kMillisecond);

// The transcript of a window benchmark: one sentence at 0 KB.
std::string windowTranscript(const benchmark::State& state) {
    return state.range(0) == 0 ? "Remind me to send the quarterly numbers to Dana before Friday." : transcript(std::size_t(state.range(0)) << 10);
}

// The history pane at the benchmarks' size, shown and laid out, with what showing it posts handled.
void showHistory(HistoryPane& pane) {
    pane.resize(860, 720);
    pane.show();
    QCoreApplication::sendPostedEvents();
}

// The history pane opened on these entries: made, shown, laid out and painted.
void openHistory(benchmark::State& state, const std::vector<TranscriptStore::Entry>& entries) {
    ensureApplication();
    bench::PaneContext shared;
    shared.transcripts.setEntries(entries);
    QImage image = canvas(QSize(860, 720));
    for (auto _ : state) {
        HistoryPane pane(shared.context);
        showHistory(pane);
        paint(pane, image);
    }
}

void BM_HistoryOpening(benchmark::State& state) {
    const auto now = std::chrono::system_clock::now();
    std::vector<TranscriptStore::Entry> entries{{platform::sys::Uuid::random(), windowTranscript(state), now, "Mail", 120}};
    for (int i = 1; i <= 3; ++i)
        entries.push_back({platform::sys::Uuid::random(), "Send the draft to the team.", now - std::chrono::hours(i), "Notes", 2.5});
    openHistory(state, entries);
}
BENCHMARK(BM_HistoryOpening)->Arg(0)->Arg(20)->Arg(200)->Arg(2048)->ArgName("KB")->Unit(benchmark::kMillisecond);

// A full history: 50 entries, each of the benchmark's transcript.
std::vector<TranscriptStore::Entry> fullHistory(const benchmark::State& state) {
    const std::string text = windowTranscript(state);
    const auto now = std::chrono::system_clock::now();
    std::vector<TranscriptStore::Entry> entries;
    for (int i = 0; i < 50; ++i) entries.push_back({platform::sys::Uuid::random(), text, now - std::chrono::minutes(i), "Mail", 120});
    return entries;
}

void BM_FullHistoryOpening(benchmark::State& state) {
    openHistory(state, fullHistory(state));
}
BENCHMARK(BM_FullHistoryOpening)->Arg(0)->Arg(20)->Arg(200)->ArgName("KB")->Unit(benchmark::kMillisecond);

// A click on the second or the third row of a full history, in turn, until the pane is laid out
// and painted again (and what the click let go of is deleted).
void BM_FullHistoryRowClick(benchmark::State& state) {
    ensureApplication();
    bench::PaneContext shared;
    shared.transcripts.setEntries(fullHistory(state));
    HistoryPane pane(shared.context);
    showHistory(pane);
    QImage image = canvas(QSize(860, 720));
    int clicks = 0;
    for (auto _ : state) {
        QWidget* row = pane.list().rowWidget(std::size_t(1 + clicks++ % 2));
        const QPointF centre = QRectF(row->rect()).center();
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, centre, row->mapToGlobal(centre), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(row, &click);
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        paint(pane, image);
    }
}
BENCHMARK(BM_FullHistoryRowClick)->Arg(0)->Arg(20)->Arg(200)->ArgName("KB")->Unit(benchmark::kMillisecond);

void BM_TranscriptPopupShowing(benchmark::State& state) {
    ensureApplication();
    bench::PaneContext shared;
    TranscriptPopup popup(shared.pasteboard, shared.context.animator, shared.screens, [] { return true; });
    const std::string text = windowTranscript(state);
    QImage image = canvas(QSize(480, 1200));
    for (auto _ : state) {
        popup.show(text);
        QCoreApplication::sendPostedEvents();
        paint(*popup.panel(), image);
    }
    state.counters["height"] = popup.panel()->height();
}
BENCHMARK(BM_TranscriptPopupShowing)->Arg(0)->Arg(20)->Arg(200)->Arg(2048)->ArgName("KB")->Unit(benchmark::kMillisecond);

}  // namespace
