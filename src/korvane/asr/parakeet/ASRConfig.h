#pragma once

#include <utility>

#include "korvane/asr/parakeet/tdt/decoder/TdtConfig.h"

namespace korvane {

// The batch recognizer's configuration, copied into every manager and chunk worker.
struct ASRConfig {
    int sampleRate = 16000;
    TdtConfig tdtConfig;
    int encoderHiddenSize = 1024;
    int parallelChunkConcurrency = 4;  // chunk workers; at least 1
    bool streamingEnabled = true;      // long files may be decoded from a disk-backed source
    int streamingThreshold = 480000;   // samples above which a file goes disk-backed
    bool melChunkContext = true;
    bool dualDecodeArbitration = false;

    ASRConfig() = default;
    // Stores the fields as given, except that a concurrency below 1 becomes 1.
    ASRConfig(int sampleRate, TdtConfig tdtConfig, int encoderHiddenSize, int parallelChunkConcurrency, bool streamingEnabled,
              int streamingThreshold, bool melChunkContext, bool dualDecodeArbitration)
        : sampleRate(sampleRate),
          tdtConfig(std::move(tdtConfig)),
          encoderHiddenSize(encoderHiddenSize),
          parallelChunkConcurrency(parallelChunkConcurrency < 1 ? 1 : parallelChunkConcurrency),
          streamingEnabled(streamingEnabled),
          streamingThreshold(streamingThreshold),
          melChunkContext(melChunkContext),
          dualDecodeArbitration(dualDecodeArbitration) {}

    static ASRConfig defaultConfig() { return ASRConfig{}; }

    bool operator==(const ASRConfig&) const = default;
};

}  // namespace korvane
