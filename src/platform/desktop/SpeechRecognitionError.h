#pragma once

#include <string>

#include "platform/sys/Error.h"

namespace platform::desktop {

// What the on-device recognizer reports instead of a result.
class SpeechRecognitionError : public platform::Error {
public:
    enum class Kind { modelUnavailable, audioUnreadable, recognitionFailed, cancelled };

    static SpeechRecognitionError modelUnavailable(const std::string& detail);
    static SpeechRecognitionError audioUnreadable(const std::string& detail);
    static SpeechRecognitionError recognitionFailed(const std::string& detail);
    static SpeechRecognitionError cancelled();

    Kind kind() const { return kind_; }

private:
    SpeechRecognitionError(Kind kind, std::string text) : Error(std::move(text)), kind_(kind) {}
    Kind kind_;
};

}  // namespace platform::desktop
