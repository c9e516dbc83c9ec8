#include "velto/ui/kit/ScrollBars.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

#include "velto/core/kit/ScrollBarLayout.h"
#include "velto/ui/kit/Paint.h"

namespace velto::kit {

namespace {

using L = ScrollBarLayout;

// Draws scroll bars as a track and a capsule thumb; every other control
// passes to Fusion. The geometry it reports is the one it paints, so Qt's
// own hit testing and dragging follow the thumb.
class ScrollBarStyle : public QProxyStyle {
public:
    ScrollBarStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent) return int(L::extent);
        if (metric == PM_ScrollBarSliderMin) return int(L::minimumThumbLength);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returned) const override {
        // A click on the track jumps there, as on the desktop's thin bars.
        if (hint == SH_ScrollBar_LeftClickAbsolutePosition) return 1;
        if (hint == SH_ScrollBar_ContextMenu) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub, const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);
        const QRect groove = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? groove.width() : groove.height();
        const int range = bar->maximum - bar->minimum;
        int thumbLength = length;
        if (range > 0) {
            const double share = double(bar->pageStep) / double(range + bar->pageStep);
            thumbLength = std::clamp(int(std::lround(share * length)), std::min(int(L::minimumThumbLength), length), length);
        }
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumbLength, bar->upsideDown);
        auto along = [&](int from, int size) {
            return horizontal ? QRect(groove.x() + from, groove.y(), size, groove.height())
                              : QRect(groove.x(), groove.y() + from, groove.width(), size);
        };
        switch (sub) {
            case SC_ScrollBarGroove:
                return groove;
            case SC_ScrollBarSlider:
                return along(start, thumbLength);
            case SC_ScrollBarSubPage:
                return along(0, start);
            case SC_ScrollBarAddPage:
                return along(start + thumbLength, length - start - thumbLength);
            default:  // no arrow buttons
                return {};
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(bar->rect, kit::color(L::track));
        if (bar->maximum > bar->minimum) {
            const QRectF thumb = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget))
                                     .adjusted(L::thumbInset, L::thumbInset, -L::thumbInset, -L::thumbInset);
            const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
            painter->fillPath(kit::capsule(thumb), kit::color(active ? L::thumbActive : L::thumb));
        }
        painter->restore();
    }
};

QStyle& scrollBarStyle() {
    // One for the application's life; widgets do not own their style.
    static auto* style = new ScrollBarStyle;
    return *style;
}

}  // namespace

void styleScrollBar(QScrollBar& bar) {
    bar.setStyle(&scrollBarStyle());
    bar.setAttribute(Qt::WA_Hover);
}

void styleScrollBars(QAbstractScrollArea& area) {
    styleScrollBar(*area.verticalScrollBar());
    styleScrollBar(*area.horizontalScrollBar());
}

}  // namespace velto::kit
