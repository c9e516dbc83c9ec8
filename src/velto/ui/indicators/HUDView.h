#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "velto/core/indicators/HUDState.h"
#include "velto/core/indicators/StatusHUDLayout.h"
#include "velto/core/kit/Animator.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/kit/SoftShadow.h"

namespace velto {

// The status HUD's face: a thin strip laid out like an instrument panel,
// with the phase lamp and code, the engine, the language, a level bar, the
// elapsed time and the tail of the partial text, divided by hairlines. It
// fills the width its panel gives it. While shown the level bar moves to new
// levels; hidden, it takes them at once. Reads only its state.
class HUDView : public QWidget, public indicators::OutlinedView {
    Q_OBJECT

public:
    HUDView(const HUDState& state, const Animator& animator, QWidget* parent = nullptr);
    ~HUDView() override;

    // As drawn now.
    const StatusHUDLayout::Row& row() const { return row_; }
    const std::string& timeText() const { return timeText_; }
    const std::string& partialText() const { return partial_.text; }
    Rgba partialColor() const { return partialColor_; }
    double fillWidth() const;

    QSize sizeHint() const override;
    QPainterPath outline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void moveFill();
    const StatusHUDLayout::Placed& placed(StatusHUDLayout::Element element) const;
    void paintMeter(QPainter& painter, const StatusHUDLayout::Placed& cell, const char* label, const std::string& value,
                    const TextRole& valueRole, Rgba valueColor) const;

    const HUDState& state_;
    Animator animator_;
    double labelHeight_;
    double valueHeight_;
    double codeHeight_;
    double engineLabelWidth_;
    double timeLabelWidth_;
    double languageWidth_;
    std::string timeText_;
    StatusHUDLayout::Row row_{};
    indicators::HeadCutLine partial_;
    Rgba partialColor_;
    double shownLevel_;
    std::unique_ptr<Animation> fillMotion_;
    std::array<kit::SoftShadow, 3> glows_;  // by phase
    kit::SoftShadow shadow_;
};

}  // namespace velto
