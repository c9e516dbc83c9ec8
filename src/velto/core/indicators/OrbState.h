#pragma once

#include <QObject>
#include <array>

#include "velto/core/indicators/LevelHistory.h"
#include "velto/core/indicators/OverlayPhase.h"

namespace velto {

// What the orb shows. Main thread only; each field signals its changes.
class OrbState : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t levelCount = 5;
    using Levels = std::array<float, levelCount>;
    static constexpr float initialLevel = 0.1f;
    static constexpr Levels initialLevels() { return filledLevels<levelCount>(initialLevel); }

    explicit OrbState(QObject* parent = nullptr) : QObject(parent) {}

    OverlayPhase phase() const { return phase_; }
    void setPhase(OverlayPhase phase);
    // The newest scaled level, 0 to 1.
    float level() const { return level_; }
    void setLevel(float level);
    // Oldest first.
    const Levels& levels() const { return levels_; }
    void setLevels(const Levels& levels);

signals:
    void phaseChanged();
    void levelChanged();
    void levelsChanged();

private:
    OverlayPhase phase_ = OverlayPhase::hidden;
    float level_ = 0;
    Levels levels_ = initialLevels();
};

}  // namespace velto
