#pragma once

class QAbstractScrollArea;
class QScrollBar;

namespace velto::kit {

// Gives a scroll area's bars the palette's thin look (ScrollBarLayout); the
// bars keep Qt's behaviour.
void styleScrollBars(QAbstractScrollArea& area);
void styleScrollBar(QScrollBar& bar);

}  // namespace velto::kit
