#pragma once

#include <utility>

#include "korvane/asr/parakeet/tdt/decoder/TdtConfig.h"

namespace korvane {

// What the batch recognizer's configuration is built from, with the defaults of its fields.
struct ASRParameters {
    int sampleRate = 16000;
    TdtConfig tdtConfig;
    int encoderHiddenSize = 1024;
    int parallelChunkConcurrency = 4;  // chunk workers; at least 1
    bool streamingEnabled = true;      // long files may be decoded from a disk-backed source
    int streamingThreshold = 480000;   // samples above which a file goes disk-backed
    bool melChunkContext = true;
    bool dualDecodeArbitration = false;

    bool operator==(const ASRParameters&) const = default;
};

// The batch recognizer's configuration, copied into every manager and chunk worker.
struct ASRConfig : ASRParameters {
    using Parameters = ASRParameters;

    ASRConfig() = default;
    // Stores the fields as given, except that a concurrency below 1 becomes 1.
    explicit ASRConfig(Parameters parameters) : Parameters(std::move(parameters)) {
        if (parallelChunkConcurrency < 1) parallelChunkConcurrency = 1;
    }

    static ASRConfig defaultConfig() { return ASRConfig{}; }

    bool operator==(const ASRConfig&) const = default;
};

}  // namespace korvane
