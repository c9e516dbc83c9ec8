#include "platform/desktop/SpeechRecognitionError.h"

namespace platform::desktop {

SpeechRecognitionError SpeechRecognitionError::modelUnavailable(const std::string& detail) {
    return {Kind::modelUnavailable, "The speech recognition model cannot be used: " + detail};
}

SpeechRecognitionError SpeechRecognitionError::audioUnreadable(const std::string& detail) {
    return {Kind::audioUnreadable, "The audio cannot be read: " + detail};
}

SpeechRecognitionError SpeechRecognitionError::recognitionFailed(const std::string& detail) {
    return {Kind::recognitionFailed, "Recognition failed: " + detail};
}

SpeechRecognitionError SpeechRecognitionError::cancelled() {
    return {Kind::cancelled, "Recognition was cancelled"};
}

}  // namespace platform::desktop
