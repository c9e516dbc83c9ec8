#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "velto/core/indicators/TranscriptBarLayout.h"
#include "velto/core/indicators/TranscriptBarState.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/Rgba.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/kit/SoftShadow.h"

namespace velto {

// The transcript bar's face: a wide dark bar with a dot that swells with the
// level, a caption, and the newest words on up to two lines cut at their
// head. It fills the width its panel gives it. While shown the dot moves to
// new levels and a new text fades in over the old one; hidden, both take
// their values at once. Reads only its state.
class TranscriptBarView : public QWidget, public indicators::OutlinedView {
    Q_OBJECT

public:
    TranscriptBarView(const TranscriptBarState& state, const Animator& animator, QWidget* parent = nullptr);
    ~TranscriptBarView() override;

    // As drawn now.
    const std::vector<std::string>& lines() const { return lines_; }
    const char* caption() const { return TranscriptBarLayout::captionText(state_.phase()); }
    double dotScale() const { return TranscriptBarLayout::dotScale(state_.phase(), shownLevel_); }
    // 1 once the newest text has faded in.
    double textFade() const { return textFade_; }
    TranscriptBarLayout::Geometry geometry() const;

    QSize sizeHint() const override;
    QPainterPath outline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Text {
        std::vector<std::string> lines;
        Rgba color;
    };
    void refreshText(bool animated);
    void moveDot();
    void paintLines(QPainter& painter, const std::vector<std::string>& lines, double x, double middleY, Rgba color, double opacity) const;

    const TranscriptBarState& state_;
    Animator animator_;
    double lineHeight_;
    double captionHeight_;
    std::array<double, 2> captionWidths_;  // listening, transcribing
    std::vector<std::string> lines_;
    Rgba color_;
    Text previous_;
    double textFade_ = 1;
    std::unique_ptr<Animation> textMotion_;
    double shownLevel_;
    std::unique_ptr<Animation> dotMotion_;
    std::array<kit::SoftShadow, 3> glows_;  // by phase
    kit::SoftShadow shadow_;
};

}  // namespace velto
