#pragma once

#include <span>
#include <string>

#include "korvane/Repo.h"

namespace korvane {

// The chunk geometries of the end-of-utterance streaming model; each is its own model set.
enum class StreamingChunkSize { ms160, ms320, ms1280 };

std::span<const StreamingChunkSize> allStreamingChunkSizes();

// 16 kHz samples given to the encoder per step.
int chunkSamples(StreamingChunkSize size);
// Samples dropped from the buffer after each step; less than chunkSamples where chunks overlap.
int shiftSamples(StreamingChunkSize size);
// Mel frames one chunk yields.
int melFrames(StreamingChunkSize size);
// The most encoder frames decoded per step.
int validOutputLen(StreamingChunkSize size);
// The chunk length in milliseconds: 630 for ms320, whose chunks are longer than its 320 ms shift.
int durationMs(StreamingChunkSize size);
// Time length of the encoder's pre-encode cache.
int preCacheSize(StreamingChunkSize size);
// "160ms", "320ms", "1280ms".
std::string modelSubdirectory(StreamingChunkSize size);
Repo repo(StreamingChunkSize size);

}  // namespace korvane
