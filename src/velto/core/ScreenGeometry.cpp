#include "velto/core/ScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace velto {

std::optional<double> primaryScreenHeight() {
    auto screens = QGuiApplication::screens();
    if (screens.isEmpty()) return std::nullopt;
    return screens.front()->geometry().height();
}

}  // namespace velto
