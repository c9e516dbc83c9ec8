#include "support/qt/TabWalk.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "support/qt/UiHarness.h"

namespace testsupport {

bool drawsItsFocus(QWidget& focused) {
    const QImage with = render(focused);
    focused.clearFocus();
    const QImage without = render(focused);
    focused.setFocus(Qt::OtherFocusReason);
    return with != without;
}

TabWalk walkTab(QWidget& first, std::size_t limit) {
    QApplication::setActiveWindow(first.window());
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();  // activation may have given it
    first.setFocus(Qt::TabFocusReason);
    TabWalk walk;
    QWidget* start = QApplication::focusWidget();
    for (QWidget* at = start; at && walk.stops.size() < limit;) {
        walk.stops.push_back({at, at->objectName().toStdString(), drawsItsFocus(*at)});
        QTest::keyClick(at, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        walk.closed = next == start;
        if (next == at || walk.closed) break;
        at = next;
    }
    return walk;
}

}  // namespace testsupport
