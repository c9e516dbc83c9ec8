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
    static const Geometry ms160{2560, 1280, 17, 2, 160, 16, "160ms", Repo::parakeetEou160};
    static const Geometry ms320{10080, 5120, 64, 4, 630, 9, "320ms", Repo::parakeetEou320};
    static const Geometry ms1280{20480, 20480, 129, 16, 1280, 16, "1280ms", Repo::parakeetEou1280};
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
