#pragma once

#include <QWidget>
#include <string>

#include "velto/core/kit/VeltoBadgeLayout.h"

namespace velto {

// A small label pill tinted by its tone; the label is shown as given.
class VeltoBadge : public QWidget {
    Q_OBJECT

public:
    using Tone = VeltoBadgeTone;

    VeltoBadge(std::string label, Tone tone, QWidget* parent = nullptr);

    const std::string& label() const { return label_; }
    void setLabel(std::string label);
    Tone tone() const { return tone_; }
    void setTone(Tone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string label_;
    Tone tone_;
};

}  // namespace velto
