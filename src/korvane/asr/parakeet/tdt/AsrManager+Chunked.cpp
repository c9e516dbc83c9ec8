// Audio longer than one model window.
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/tdt/AsrManager.h"

namespace korvane {

ASRResult AsrManager::transcribeChunked(const AudioSampleSource&, TimePoint, const ProgressHandler&, std::optional<Language>, std::stop_token) {
    throw ASRError::processingFailed("Audio longer than one model window cannot be transcribed yet");
}

}  // namespace korvane
