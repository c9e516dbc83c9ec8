#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "IndicatorFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/indicators/FloatingPillLayout.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/ui/indicators/FloatingPillView.h"
#include "velto/ui/indicators/OverlayFloatingPill.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/StatusDot.h"
#include "velto/ui/kit/Paint.h"

// Regions as their rectangles in failure messages.
void PrintTo(const QRegion& region, std::ostream* out) {
    for (const QRect& r : region) *out << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

using namespace std::chrono_literals;
using velto::FloatingPillLayout;
using velto::OverlayFloatingPill;
using velto::OverlayPhase;
using velto::Rgba;

namespace {

velto::FloatingPillView& viewOf(const OverlayFloatingPill& pill) {
    return *static_cast<velto::FloatingPillView*>(pill.panel()->view());
}

// How far the trace swings either side of the canvas's centre line over a whole cycle.
double swing(float pulse, const FloatingPillLayout::Trace& trace) {
    double most = 0;
    for (double t = 0; t < 1 / 1.2; t += 0.002)
        for (const auto& p : FloatingPillLayout::tracePath(pulse, trace, t)) most = std::max(most, std::abs(p.y - 8));
    return most;
}

// Records the regions a widget is asked to paint.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget& widget) { widget.installEventFilter(this); }

    // Lets Qt repaint what was asked for since the last call and returns it.
    QRegion repaint() {
        painted_ = {};
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        return painted_;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_ += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QRegion painted_;
};

QRegion area(const velto::Rect& rect) {
    return velto::indicators::qtRect(rect).toAlignedRect();
}

// The widget as a window shows it after repainting `region` alone over what
// it showed before (at its size now): the region cleared, then painted.
QImage repainted(QWidget& widget, const QImage& before, const QRegion& region) {
    QImage shown((QSizeF(widget.size()) * testsupport::renderRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    shown.setDevicePixelRatio(testsupport::renderRatio);
    shown.fill(Qt::transparent);
    {
        QPainter painter(&shown);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPointF(0, 0), before);
        for (const QRect& rect : region) painter.fillRect(rect, Qt::transparent);
    }
    // An empty region would render everything; the region's top-left corner lands on the offset.
    if (!region.isEmpty()) widget.render(&shown, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
    return shown;
}

}  // namespace

TEST(FloatingPillLayout, PulseTextsAndWaveform) {
    EXPECT_FLOAT_EQ(FloatingPillLayout::smoothedPulse(0.4f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(FloatingPillLayout::smoothedPulse(0.4f, 2.0f), 0.55f) << "the target is at most 1";
    float pulse = 0.4f;
    for (float expected : {0.55f, 0.6625f, 0.746875f}) {
        pulse = FloatingPillLayout::smoothedPulse(pulse, 0.625f);
        EXPECT_FLOAT_EQ(pulse, expected);
    }
    EXPECT_FLOAT_EQ(FloatingPillLayout::smoothedPulse(0.8f, 0), 0.6f) << "silence decays by a quarter";

    struct Case {
        OverlayPhase phase;
        const char* partial;
        const char* shown;
    } cases[] = {
        {OverlayPhase::hidden, "words", ""},
        {OverlayPhase::transcribing, "words", "Transcribing\u2026"},
        {OverlayPhase::recording, "", "Listening\u2026"},
        {OverlayPhase::recording, "words so far", "words so far"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatingPillLayout::partialDisplay(c.phase, c.partial), c.shown) << c.partial << int(c.phase);

    const auto& first = FloatingPillLayout::traces[0];
    const auto path = FloatingPillLayout::tracePath(0.4f, first, 0);
    EXPECT_EQ(path.size(), 61u);
    EXPECT_EQ(path.front().x, 0);
    EXPECT_EQ(path.back().x, 60);
    EXPECT_DOUBLE_EQ(path.front().y, 8) << "sin 0 at the reference date";
    const auto quarter = FloatingPillLayout::tracePath(1, first, 1 / (4 * 1.2));
    EXPECT_NEAR(quarter.front().y, 8 + 6, 1e-9) << "drifting at 1.2 cycles a second";
    EXPECT_NEAR(swing(0, first), 2.75, 0.01);
    EXPECT_NEAR(swing(1, first), 6, 0.01);
    EXPECT_NEAR(swing(1, FloatingPillLayout::traces[2]), 1.2 * 2.2, 0.01);

    EXPECT_EQ(FloatingPillLayout::origin({1440, -180, 1920, 1080}, {360, 44}), (velto::Point{2400 - 180, -180 + 24}));
}

TEST(OverlayFloatingPill, OperationsInEveryPhase) {
    testsupport::IndicatorFixture f;
    OverlayFloatingPill pill(f.context);
    pill.update(0.5f);
    EXPECT_FLOAT_EQ(pill.state().pulse(), 0.5f) << "levels enter while hidden";
    pill.hide();
    EXPECT_FALSE(pill.panel()) << "a hide before any show builds nothing";

    f.screens.pointer = {2000, 0};
    pill.showRecording();
    EXPECT_FLOAT_EQ(pill.state().pulse(), 0.4f);
    const auto frame = pill.panel()->frame();
    EXPECT_DOUBLE_EQ(frame.midX(), 2400) << "centred on the pointer's screen";
    EXPECT_EQ(frame.y, -180 + 24);
    auto& view = viewOf(pill);
    EXPECT_EQ(view.timerText(), "0.0s");
    EXPECT_EQ(view.text(), "Listening\u2026");
    f.timers.advance(65040ms);
    EXPECT_EQ(view.timerText(), "65.0s");

    pill.updatePartial("a long partial transcript that goes well beyond what two hundred and twenty points can show on a line");
    EXPECT_TRUE(view.text().starts_with("\u2026"));
    EXPECT_TRUE(view.text().ends_with("on a line"));
    EXPECT_EQ(pill.panel()->frame().x, frame.x) << "not centred again until the next show";
    pill.updatePartial("");
    EXPECT_EQ(view.text(), "Listening\u2026");

    pill.showTranscribing();
    pill.updatePartial("late");
    EXPECT_EQ(view.text(), "Transcribing\u2026");
    f.timers.advance(1s);
    EXPECT_EQ(view.timerText(), "65.0s") << "frozen";
    EXPECT_TRUE(view.isRunningTimeline()) << "the waveform moves on";

    pill.hide();
    pill.adoptSessionStart(f.now() - 5s);
    EXPECT_FALSE(pill.isCounting());
    pill.update(1);
    EXPECT_NE(pill.state().pulse(), 0.4f);
    f.timers.advance(200ms);
    EXPECT_FALSE(pill.panel()->isVisible());
    EXPECT_FALSE(view.isRunningTimeline());
    EXPECT_EQ(f.timers.pendingCount(), 0u);

    f.screens.pointer = {100, 100};
    pill.showRecording();
    EXPECT_FLOAT_EQ(pill.state().pulse(), 0.4f);
    EXPECT_EQ(view.timerText(), "0.0s");
    EXPECT_DOUBLE_EQ(pill.panel()->frame().midX(), 720);
    pill.adoptSessionStart(f.now() - 5s);
    EXPECT_EQ(view.timerText(), "5.0s");
    f.timers.advance(100ms);
    EXPECT_EQ(view.timerText(), "5.1s");
}

TEST(FloatingPillView, PaintsCapsuleDotAndWaveformInEachPhase) {
    testsupport::IndicatorFixture f;
    f.epoch = std::chrono::system_clock::time_point{velto::OverlayChrome::referenceDate};
    velto::FloatingPillState state;
    velto::FloatingPillView view(state, f.context.animator, f.context.clock);
    state.setPulse(1);
    const Rgba surface = velto::over(FloatingPillLayout::surface.opacity(FloatingPillLayout::surfaceOpacity), velto::VeltoStyle::bg0);
    for (auto [phase, dot] : {std::pair{OverlayPhase::recording, FloatingPillLayout::live},
                              std::pair{OverlayPhase::transcribing, velto::OverlayChrome::standardGrey}}) {
        SCOPED_TRACE(int(phase));
        state.setPhase(phase);
        view.resize(view.sizeHint());
        const auto g = view.geometry();
        const QImage image = testsupport::render(view);
        EXPECT_TRUE(testsupport::looksLike(image, {g.dot.x - 4, g.middleY}, surface, 3));
        EXPECT_TRUE(testsupport::looksLike(image, {g.dot.midX(), g.middleY}, velto::over(dot, surface), 6));
        // At the reference date trace 1 starts on the centre line and 12 points on has swung 6 points down.
        EXPECT_GT(testsupport::probe(image, {g.waveform.x + 1, g.middleY}).lightness(), velto::kit::color(surface).lightness() + 60);
        EXPECT_GT(testsupport::probe(image, {g.waveform.x + 12, g.middleY + 6}).lightness(), velto::kit::color(surface).lightness() + 60);
        EXPECT_TRUE(testsupport::looksLike(image, {g.waveform.x + 12, g.middleY - 6}, surface, 6)) << "no trace up there";
    }
}

// Up to 60 frames a second: a frame repaints the waveform alone and every
// other change what it changed, and what a window then shows is what a
// whole repaint draws.
TEST(FloatingPillView, AChangeRepaintsOnlyWhatItChanged) {
    testsupport::IndicatorFixture f;
    OverlayFloatingPill pill(f.context);
    pill.showRecording();
    pill.updatePartial("send the numbers");
    f.timers.advance(360ms);            // the dot half way through its blink, where it changes fastest
    QCoreApplication::processEvents();  // shown and painted whole
    auto& view = viewOf(pill);
    PaintRecorder recorder(view);
    recorder.repaint();
    const auto g = view.geometry();
    const QRegion waveform = area(g.waveformArea);
    const QRegion dot = velto::StatusDot(FloatingPillLayout::live).area(velto::indicators::qtRect(g.dot)).toAlignedRect();

    struct Case {
        const char* change;
        std::function<void()> make;
        std::function<QRegion()> expected;  // once made
    };
    const Case cases[] = {
        {"a frame", [&] { view.advanceFrame(); }, [&] { return waveform; }},
        {"a level", [&] { pill.update(0.9f); }, [&] { return waveform; }},
        {"16 ms of recording: a frame and a blink", [&] { f.timers.advance(16ms); }, [&] { return waveform + dot; }},
        {"a tick", [&] { pill.adoptSessionStart(f.now() - 5s); }, [&] { return area(g.timerArea); }},
        {"a partial of another width",
         [&] {
             pill.updatePartial("send the numbers to Dana");
             testsupport::IndicatorFixture::deliverLayoutRequests();
         },
         [&] { return QRegion(view.rect()); }},
        {"the phase", [&] { pill.showTranscribing(); }, [&] { return QRegion(view.rect()); }},
        {"a partial while transcribing", [&] { pill.updatePartial("late"); }, [&] { return QRegion(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const QImage before = testsupport::render(view, Rgba::clear());
        c.make();
        const QRegion asked = recorder.repaint();
        EXPECT_EQ(asked, c.expected());
        const QImage shown = repainted(view, before, asked), whole = testsupport::render(view, Rgba::clear());
        QRect differ;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                if (shown.pixel(x, y) != whole.pixel(x, y)) differ |= QRect(x, y, 1, 1);
        EXPECT_TRUE(differ.isEmpty()) << "differs in " << differ.x() << "," << differ.y() << " " << differ.width() << "x"
                                      << differ.height();
    }
}
