#pragma once

#include <string>

#include "velto/ui/kit/Label.h"

namespace velto {

// The upper-case caption over a group of rows or a card; no padding of its
// own.
class PaneSectionLabel : public kit::Label {
    Q_OBJECT

public:
    explicit PaneSectionLabel(std::string label, QWidget* parent = nullptr);
};

}  // namespace velto
