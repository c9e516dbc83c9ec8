#pragma once

#include <QAbstractButton>
#include <memory>

#include "velto/core/kit/Animator.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/SoftShadow.h"

namespace velto {

// The compact on/off switch, a checkable button drawn as a capsule track with
// a knob. A click flips the value and emits clicked(bool) (the owner writes
// its store there); setChecked() from the owner emits no clicked. Every
// change of the value while shown slides the knob in 0.14 s (ease-out) and
// blends the track's fill; before the toggle is shown it takes the value at
// once. No hover look. Tab reaches it and Space flips it.
class VeltoToggle : public QAbstractButton, public kit::FocusRingShape {
    Q_OBJECT

public:
    explicit VeltoToggle(const Animator& animator, QWidget* parent = nullptr);

    // The knob's place as drawn now: 0 at the off end, 1 at the on end.
    double knobPosition() const { return position_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QRectF focusRingRect() const override { return rect(); }
    double focusRingRadius() const override { return height() / 2.0; }

protected:
    void checkStateSet() override;
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void moveKnob();

    Animator animator_;
    std::unique_ptr<Animation> motion_;
    double position_ = 0;
    double target_ = 0;
    kit::SoftShadow knobShadow_;
};

}  // namespace velto
