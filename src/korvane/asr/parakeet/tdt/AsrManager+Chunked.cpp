// Audio longer than one model window.
#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/ChunkProcessor.h"
#include "korvane/shared/AudioSampleSource.h"

namespace korvane {

ASRResult AsrManager::transcribeChunked(const AudioSampleSource& source, TimePoint startTime, const ProgressHandler& progressHandler,
                                        std::optional<Language> language, std::stop_token stop) {
    const ChunkProcessor processor{.sampleSource = source,
                                   .totalSamples = source.sampleCount(),
                                   .logger = AppLogger("ChunkProcessor"),
                                   .overlapSeconds = 2.0,
                                   .melContextSamples = 1280,
                                   .noMelWarmupPrefixFrames = 0};
    return processor.process(*this, startTime, progressHandler, language, std::move(stop));
}

}  // namespace korvane
