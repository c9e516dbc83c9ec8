#pragma once

#include <optional>

namespace korvane {

// Stage timings and resource figures of one recognition run.
struct ASRPerformanceMetrics {
    double preprocessorTime = 0;     // seconds
    double encoderTime = 0;          // seconds
    double decoderTime = 0;          // seconds
    double totalProcessingTime = 0;  // seconds
    float rtfx = 0;                  // times faster than real time
    float peakMemoryMB = 0;
    std::optional<float> gpuUtilization;  // percent; absent when not measured

    bool operator==(const ASRPerformanceMetrics&) const = default;
};

}  // namespace korvane
