#include "velto/core/indicators/FloatingPillLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/indicators/StatusDotLayout.h"

namespace velto {

float FloatingPillLayout::smoothedPulse(float pulse, float level) {
    return OverlayChrome::scaledLevel(level, levelGain) * newWeight + pulse * oldWeight;
}

std::array<Point, FloatingPillLayout::tracePoints> FloatingPillLayout::tracePath(float pulse, const Trace& trace, double seconds) {
    const double gain = gainBase + gainPerPulse * double(pulse);
    const double drift = seconds * cyclesPerSecond * 2 * std::numbers::pi;
    std::array<Point, tracePoints> points;
    for (std::size_t i = 0; i < tracePoints; ++i) {
        const double x = double(i);
        points[i] = {x, waveformSize.height / 2 + gain * trace.amplitude * std::sin(trace.phase + drift + trace.frequency * x)};
    }
    return points;
}

std::string FloatingPillLayout::partialDisplay(OverlayPhase phase, const std::string& partialText) {
    return OverlayChrome::liveLine(phase, partialText, listeningText, transcribingText);
}

FloatingPillLayout::Geometry FloatingPillLayout::geometry(double timerWidth, double textWidth, double timerLineHeight,
                                                          double textLineHeight) {
    const double dot = StatusDotLayout::diameter;
    const double contentHeight = std::max({dot, waveformSize.height, timerLineHeight, textLineHeight});
    const double contentWidth = dot + spacing + waveformSize.width + spacing + timerWidth + spacing + textWidth;
    Geometry g;
    g.capsule = {outerPadding, outerPadding, contentWidth + 2 * paddingHorizontal, contentHeight + 2 * paddingVertical};
    g.size = {g.capsule.width + 2 * outerPadding, g.capsule.height + 2 * outerPadding};
    g.middleY = g.capsule.y + g.capsule.height / 2;
    const double left = g.capsule.x + paddingHorizontal;
    g.dot = {left, g.middleY - dot / 2, dot, dot};
    g.waveform = {g.dot.maxX() + spacing, g.middleY - waveformSize.height / 2, waveformSize.width, waveformSize.height};
    g.timerTopLeft = {g.waveform.maxX() + spacing, g.middleY - timerLineHeight / 2};
    g.textTopLeft = {g.timerTopLeft.x + timerWidth + spacing, g.middleY - textLineHeight / 2};
    const double bleed = traceLineWidth;
    g.waveformArea = {g.waveform.x - bleed, g.waveform.y - bleed, g.waveform.width + 2 * bleed, g.waveform.height + 2 * bleed};
    auto lineArea = [&](double x, double width) {
        return Rect{x - spacing / 2, g.capsule.y + borderWidth, width + spacing, g.capsule.height - 2 * borderWidth};
    };
    g.timerArea = lineArea(g.timerTopLeft.x, timerWidth);
    g.textArea = lineArea(g.textTopLeft.x, textWidth);
    return g;
}

Point FloatingPillLayout::origin(const Rect& visibleFrame, Size panelSize) {
    return {visibleFrame.midX() - panelSize.width * 0.5, visibleFrame.y + bottomInset};
}

}  // namespace velto
