#include "velto/ui/kit/PaneFieldLabel.h"

#include "velto/core/kit/PaneHeaderLayout.h"

namespace velto {

PaneFieldLabel::PaneFieldLabel(std::string label, QWidget* parent)
    : kit::Label(PaneCaptionLayout::text(label), PaneCaptionLayout::role, PaneCaptionLayout::color, parent) {}

}  // namespace velto
