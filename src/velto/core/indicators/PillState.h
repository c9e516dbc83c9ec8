#pragma once

#include <QObject>
#include <array>
#include <string>

#include "velto/core/indicators/LevelHistory.h"
#include "velto/core/indicators/OverlayPhase.h"

namespace velto {

// What the pill shows. Main thread only; each field signals its changes.
class PillState : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t levelCount = 7;
    using Levels = std::array<float, levelCount>;
    static constexpr float initialLevel = 0.05f;
    static constexpr Levels initialLevels() { return filledLevels<levelCount>(initialLevel); }

    explicit PillState(QObject* parent = nullptr) : QObject(parent) {}

    OverlayPhase phase() const { return phase_; }
    void setPhase(OverlayPhase phase);
    // Oldest first.
    const Levels& levels() const { return levels_; }
    void setLevels(const Levels& levels);
    // Drops the oldest level and appends this one.
    void pushLevel(float level);
    // Seconds, as last ticked.
    double duration() const { return duration_; }
    void setDuration(double seconds);
    const std::string& partialText() const { return partialText_; }
    void setPartialText(std::string text);

signals:
    void phaseChanged();
    void levelsChanged();
    void durationChanged();
    void partialTextChanged();

private:
    OverlayPhase phase_ = OverlayPhase::hidden;
    Levels levels_ = initialLevels();
    double duration_ = 0;
    std::string partialText_;
};

}  // namespace velto
