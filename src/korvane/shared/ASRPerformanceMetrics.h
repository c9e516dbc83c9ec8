#pragma once

#include <optional>
#include <string>
#include <string_view>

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

    // Eight lines, "Performance Metrics:" first, without a final line feed.
    std::string summary() const;

    // A JSON object keyed by the field names; "gpuUtilization" only when present.
    std::string toJSON() const;
    // Throws DecodingError when a key other than "gpuUtilization" is missing or mistyped.
    static ASRPerformanceMetrics fromJSON(std::string_view json);

    bool operator==(const ASRPerformanceMetrics&) const = default;
};

}  // namespace korvane
