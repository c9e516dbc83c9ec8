#include <gtest/gtest.h>

#include <QApplication>

#include "IndicatorFixture.h"
#include "velto/ui/indicators/OverlayPanel.h"

using namespace std::chrono_literals;
using velto::OverlayPanel;
using velto::Rect;

namespace {

// A view whose ideal size the test sets.
class SizedView : public QWidget {
public:
    QSize ideal{120, 30};
    void setIdeal(QSize size) {
        ideal = size;
        updateGeometry();
    }
    QSize sizeHint() const override { return ideal; }
};

struct PanelFixture : testsupport::IndicatorFixture {
    SizedView* view = new SizedView;
    OverlayPanel panel{context, std::unique_ptr<QWidget>(view), {200, 40}};
};

}  // namespace

TEST(OverlayPanel, FloatsOnTopWithoutTakingTheFocusOrTheClicks) {
    PanelFixture f;
    QWidget application;
    application.show();
    QApplication::setActiveWindow(&application);
    const Qt::WindowFlags flags = f.panel.windowFlags();
    for (Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowDoesNotAcceptFocus, Qt::WindowStaysOnTopHint,
                                Qt::WindowTransparentForInput, Qt::X11BypassWindowManagerHint})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(f.panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(f.panel.testAttribute(Qt::WA_TranslucentBackground));

    f.panel.fadeIn();
    EXPECT_TRUE(f.panel.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &application);
}

TEST(OverlayPanel, FadesThroughItsOpacityAndAShowDuringTheFadeOutKeepsItUp) {
    PanelFixture f;
    f.panel.fadeIn();
    EXPECT_EQ(f.panel.windowOpacity(), 0) << "ordered front transparent, never flashing";
    f.timers.advance(90ms);
    EXPECT_NEAR(f.panel.windowOpacity(), 0.45, 0.05) << "linear, in frames";
    f.timers.advance(110ms);
    EXPECT_EQ(f.panel.windowOpacity(), 1);

    f.panel.fadeOut();
    f.timers.advance(70ms);
    f.panel.fadeIn();
    f.timers.advance(500ms);
    EXPECT_TRUE(f.panel.isVisible());
    EXPECT_EQ(f.panel.windowOpacity(), 1);

    f.panel.fadeOut();
    f.timers.advance(120ms);
    EXPECT_TRUE(f.panel.isVisible());
    f.timers.advance(30ms);
    EXPECT_FALSE(f.panel.isVisible());
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(OverlayPanel, WithoutACompositorFadesAreInstant) {
    PanelFixture f;
    f.compositing = false;
    f.panel.fadeIn();
    EXPECT_EQ(f.panel.windowOpacity(), 1);
    f.panel.fadeOut();
    f.timers.advance(0ms);
    EXPECT_FALSE(f.panel.isVisible());
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(OverlayPanel, TakesItsViewsIdealSizeKeepingItsTopLeftCorner) {
    PanelFixture f;
    int resizes = 0;
    f.panel.onResize = [&] { ++resizes; };
    EXPECT_EQ(f.panel.size(), (velto::Size{120, 30})) << "the creation size gives way at once";
    f.panel.setOrigin({100, 500});
    EXPECT_EQ(f.panel.geometry(), QRect(100, 900 - 530, 120, 30)) << "y flipped once, against the primary screen";

    f.panel.fadeIn();
    f.view->setIdeal({180, 50});
    testsupport::IndicatorFixture::deliverLayoutRequests();
    EXPECT_EQ(f.panel.frame(), (Rect{100, 480, 180, 50}));
    EXPECT_EQ(f.panel.geometry(), QRect(100, 370, 180, 50));
    EXPECT_EQ(f.view->geometry(), QRect(0, 0, 180, 50));
    EXPECT_EQ(resizes, 1);

    // A look that sizes its panel itself keeps what it sets.
    OverlayPanel fixed(f.context, std::make_unique<SizedView>(), {720, 64}, false);
    EXPECT_EQ(fixed.size(), (velto::Size{720, 64}));
}
