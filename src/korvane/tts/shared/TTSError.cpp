#include "korvane/tts/shared/TTSError.h"

namespace korvane {

TTSError TTSError::downloadFailed(const std::string& detail) {
    return TTSError(Kind::downloadFailed, "Download failed: " + detail, detail);
}

TTSError TTSError::corruptedModel(const std::string& name) {
    return TTSError(Kind::corruptedModel, "Model " + name + " is corrupted", name);
}

TTSError TTSError::modelNotFound(const std::string& name) {
    return TTSError(Kind::modelNotFound, "Model " + name + " not found", name);
}

TTSError TTSError::processingFailed(const std::string& detail) {
    return TTSError(Kind::processingFailed, "Processing failed: " + detail, detail);
}

}  // namespace korvane
