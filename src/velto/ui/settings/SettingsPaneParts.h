#pragma once

#include <QLabel>
#include <QScrollArea>

#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"

namespace velto {

// The frameless vertical scroll area under a pane's header, on the pane's
// own background, and the widget it scrolls.
struct PaneScroll {
    QScrollArea* area;
    QWidget* content;
};
PaneScroll makePaneScroll(QWidget* parent);

// A wrapping plain-text message the user can select (to copy an error).
QLabel* makeSelectableMessage(const TextRole& role, Rgba color, QWidget* parent);

}  // namespace velto
