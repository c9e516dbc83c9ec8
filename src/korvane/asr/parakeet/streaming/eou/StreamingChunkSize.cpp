#include "korvane/asr/parakeet/streaming/eou/StreamingChunkSize.h"

#include <array>

namespace korvane {

namespace {

struct Geometry {
    int chunkSamples;
    int shiftSamples;
    int melFrames;
    int validOutputLen;
    int durationMs;
    int preCacheSize;
    const char* subdirectory;
    Repo repo;
};

constexpr std::array<StreamingChunkSize, 3> allSizes{StreamingChunkSize::ms160, StreamingChunkSize::ms320, StreamingChunkSize::ms1280};

const Geometry& geometry(StreamingChunkSize size) {
    static const Geometry ms160{.chunkSamples = 2560,
                                .shiftSamples = 1280,
                                .melFrames = 17,
                                .validOutputLen = 2,
                                .durationMs = 160,
                                .preCacheSize = 16,
                                .subdirectory = "160ms",
                                .repo = Repo::parakeetEou160};
    static const Geometry ms320{.chunkSamples = 10080,
                                .shiftSamples = 5120,
                                .melFrames = 64,
                                .validOutputLen = 4,
                                .durationMs = 630,
                                .preCacheSize = 9,
                                .subdirectory = "320ms",
                                .repo = Repo::parakeetEou320};
    static const Geometry ms1280{.chunkSamples = 20480,
                                 .shiftSamples = 20480,
                                 .melFrames = 129,
                                 .validOutputLen = 16,
                                 .durationMs = 1280,
                                 .preCacheSize = 16,
                                 .subdirectory = "1280ms",
                                 .repo = Repo::parakeetEou1280};
    switch (size) {
        case StreamingChunkSize::ms160:
            return ms160;
        case StreamingChunkSize::ms320:
            return ms320;
        case StreamingChunkSize::ms1280:
            break;
    }
    return ms1280;
}

}  // namespace

std::span<const StreamingChunkSize> allStreamingChunkSizes() {
    return allSizes;
}

int chunkSamples(StreamingChunkSize size) {
    return geometry(size).chunkSamples;
}

int shiftSamples(StreamingChunkSize size) {
    return geometry(size).shiftSamples;
}

int melFrames(StreamingChunkSize size) {
    return geometry(size).melFrames;
}

int validOutputLen(StreamingChunkSize size) {
    return geometry(size).validOutputLen;
}

int durationMs(StreamingChunkSize size) {
    return geometry(size).durationMs;
}

int preCacheSize(StreamingChunkSize size) {
    return geometry(size).preCacheSize;
}

std::string modelSubdirectory(StreamingChunkSize size) {
    return geometry(size).subdirectory;
}

Repo repo(StreamingChunkSize size) {
    return geometry(size).repo;
}

}  // namespace korvane
