#include "velto/core/ASRError.h"

namespace velto {

ASRError ASRError::underlying(std::exception_ptr error) {
    std::string text = "Speech recognizer error: " + platform::describe(error);
    return {Kind::underlying, std::move(text), std::move(error)};
}

ASRError ASRError::authorizationDenied() {
    return {Kind::authorizationDenied,
            "Speech recognition is unavailable: the on-device recognizer's model is not installed. Install the pocketsphinx-en-us package."};
}

ASRError ASRError::recognizerUnavailable() {
    return {Kind::recognizerUnavailable, "No speech recognizer available for the requested locale."};
}

ASRError ASRError::onDeviceUnsupported() {
    return {Kind::onDeviceUnsupported, "On-device recognition isn't supported on this machine for the chosen locale."};
}

}  // namespace velto
