#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "korvane/diarizer/offline/core/TimedEmbedding.h"

namespace korvane {

// One record of the embeddings export file: a JSON array of objects, written without whitespace.
struct EmbeddingExportPayload {
    int chunkIndex = 0;
    int speakerIndex = 0;
    int startFrame = 0;
    int endFrame = 0;
    double startTime = 0;
    double endTime = 0;
    std::vector<float> embedding256;
    std::vector<double> rho128;
    int cluster = -1;  // the centroid index, or -1 for none

    EmbeddingExportPayload() = default;
    EmbeddingExportPayload(const TimedEmbedding& embedding, int cluster);

    // Floats in their shortest 32-bit form, the other numbers in their shortest 64-bit form.
    // Throws OfflineDiarizationError::exportFailed for a non-finite value.
    static std::string encode(const std::vector<EmbeddingExportPayload>& records);
    // Every member is required. Throws DecodingError.
    static std::vector<EmbeddingExportPayload> decode(std::string_view json);

    bool operator==(const EmbeddingExportPayload&) const = default;
};

}  // namespace korvane
