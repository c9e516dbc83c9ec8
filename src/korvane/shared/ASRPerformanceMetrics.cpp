#include "korvane/shared/ASRPerformanceMetrics.h"

#include "korvane/shared/KeyedCoding.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

using platform::text::formatFixed;

std::string ASRPerformanceMetrics::summary() const {
    return "Performance Metrics:\n"
           "- Preprocessor: " + formatFixed(preprocessorTime, 3) + "s\n"
           "- Encoder: " + formatFixed(encoderTime, 3) + "s\n"
           "- Decoder: " + formatFixed(decoderTime, 3) + "s\n"
           "- Total: " + formatFixed(totalProcessingTime, 3) + "s\n"
           "- RTFx: " + formatFixed(rtfx, 1) + "x real-time\n"
           "- Peak Memory: " + formatFixed(peakMemoryMB, 1) + " MB\n"
           "- GPU Utilization: " + (gpuUtilization ? formatFixed(*gpuUtilization, 1) + "%" : std::string("N/A"));
}

std::string ASRPerformanceMetrics::toJSON() const { return KeyedCoding::encode(*this).dump(); }

ASRPerformanceMetrics ASRPerformanceMetrics::fromJSON(std::string_view json) {
    return KeyedCoding::decodeMetrics(KeyedCoding::parseRecord(json));
}

}  // namespace korvane
