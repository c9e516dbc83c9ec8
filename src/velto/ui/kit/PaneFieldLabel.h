#pragma once

#include <string>

#include "velto/ui/kit/Label.h"

namespace velto {

// The upper-case caption over one input; looks like PaneSectionLabel.
class PaneFieldLabel : public kit::Label {
    Q_OBJECT

public:
    explicit PaneFieldLabel(std::string label, QWidget* parent = nullptr);
};

}  // namespace velto
