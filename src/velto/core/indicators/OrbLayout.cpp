#include "velto/core/indicators/OrbLayout.h"

#include <algorithm>
#include <cmath>

#include "velto/core/indicators/OverlayChrome.h"

namespace velto {

float OrbLayout::scaledLevel(float level) {
    return OverlayChrome::scaledLevel(level, levelGain);
}

double OrbLayout::haloOpacity(OverlayPhase phase, double level) {
    return phase == OverlayPhase::recording ? haloRecordingOpacity + haloOpacityGain * level : haloRestingOpacity;
}

double OrbLayout::barHeight(float level) {
    return std::max(double(level) * barGain, minimumBarHeight);
}

Rect OrbLayout::barRect(std::size_t index, double height) {
    const double left = centre - barsWidth / 2 + double(index) * (barWidth + barSpacing);
    return {left, centre - height / 2, barWidth, height};
}

double OrbLayout::spokeOpacity(int spoke, double turn) {
    const int lead = int(std::floor(std::clamp(turn, 0.0, 1.0) * spinnerSpokes)) % spinnerSpokes;
    const int behind = ((lead - spoke) % spinnerSpokes + spinnerSpokes) % spinnerSpokes;
    return 1 - (1 - spinnerFaintestOpacity) * double(behind) / double(spinnerSpokes - 1);
}

Point OrbLayout::proposedOrigin(const Rect& visibleFrame, Size panelSize) {
    const double inset = edgeInset - haloRoom;
    return {visibleFrame.maxX() - panelSize.width - inset, visibleFrame.maxY() - panelSize.height - inset};
}

}  // namespace velto
