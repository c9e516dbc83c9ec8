#pragma once

#include <QObject>
#include <string>

#include "velto/core/indicators/OverlayPhase.h"
#include "velto/core/indicators/StateField.h"

namespace velto {

// What a look with a line of live transcript shows: its phase and the newest
// partial text. Main thread only; each field signals its changes.
class PartialTextState : public QObject {
    Q_OBJECT

public:
    explicit PartialTextState(QObject* parent = nullptr) : QObject(parent) {}

    OverlayPhase phase() const { return phase_; }
    void setPhase(OverlayPhase phase) {
        if (changeField(phase_, phase)) emit phaseChanged();
    }
    const std::string& partialText() const { return partialText_; }
    void setPartialText(std::string text) {
        if (changeField(partialText_, std::move(text))) emit partialTextChanged();
    }

signals:
    void phaseChanged();
    void partialTextChanged();

private:
    OverlayPhase phase_ = OverlayPhase::hidden;
    std::string partialText_;
};

// ... and the elapsed recording time.
class TimedTextState : public PartialTextState {
    Q_OBJECT

public:
    using PartialTextState::PartialTextState;

    // Seconds, as last ticked.
    double duration() const { return duration_; }
    void setDuration(double seconds) {
        if (changeField(duration_, seconds)) emit durationChanged();
    }

signals:
    void durationChanged();

private:
    double duration_ = 0;
};

}  // namespace velto
