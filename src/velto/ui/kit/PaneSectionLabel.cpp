#include "velto/ui/kit/PaneSectionLabel.h"

#include "velto/core/kit/PaneHeaderLayout.h"

namespace velto {

PaneSectionLabel::PaneSectionLabel(std::string label, QWidget* parent)
    : kit::Label(PaneCaptionLayout::text(label), PaneCaptionLayout::role, PaneCaptionLayout::color, parent) {}

}  // namespace velto
