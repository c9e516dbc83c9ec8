#pragma once

#include <QWidget>
#include <string>

#include "velto/core/indicators/GhostLayout.h"
#include "velto/core/indicators/GhostState.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/kit/SoftShadow.h"

namespace velto {

// The inline ghost's face: a quiet dark tag with a dot, dimmed when the
// caret was not found, and one italic line. Nothing moves. Reads only its state.
class GhostView : public QWidget, public indicators::OutlinedView {
    Q_OBJECT

public:
    explicit GhostView(const GhostState& state, QWidget* parent = nullptr);
    ~GhostView() override;

    // As drawn now.
    const std::string& text() const { return text_.text; }
    GhostLayout::Geometry geometry() const;

    QSize sizeHint() const override;
    QPainterPath outline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshText();

    const GhostState& state_;
    double lineHeight_;
    indicators::HeadCutLine text_;
    kit::SoftShadow shadow_;
};

}  // namespace velto
