#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/SpeechRecognitionError.h"
#include "platform/desktop/SpeechRecognitionRequest.h"

namespace platform::desktop {

enum class SpeechAuthorizationStatus { notDetermined, denied, restricted, authorized };

struct SpeechRecognitionResult {
    // The whole transcript recognised so far.
    std::string bestTranscription;
    bool isFinal = false;
};

// Called on the recognizer's own thread with a result, an error or (rarely)
// neither. A task calls it any number of times with partial results, then once
// with a final result or an error, and then never again.
using SpeechResultHandler =
    std::function<void(const std::optional<SpeechRecognitionResult>& result, const std::optional<SpeechRecognitionError>& error)>;

// One running recognition. Cancelling ends it with a cancelled error unless it
// already ended.
class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};

// A recognizer for one locale. Recognition runs off the calling thread.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    virtual bool supportsOnDeviceRecognition() const = 0;

    virtual std::shared_ptr<SpeechRecognitionTask> recognitionTask(const SpeechURLRecognitionRequest& request,
                                                                   SpeechResultHandler handler) = 0;
    virtual std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechAudioBufferRecognitionRequest> request,
                                                                   SpeechResultHandler handler) = 0;
};

// The system's speech recognition: its authorisation and its recognizers.
class SpeechRecognitionService {
public:
    virtual ~SpeechRecognitionService() = default;

    virtual SpeechAuthorizationStatus authorizationStatus() = 0;
    // The completion may run on any thread, also before this returns.
    virtual void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> completion) = 0;
    // A recognizer for the locale ("en-US"), or nothing when there is none.
    virtual std::shared_ptr<SpeechRecognizer> makeRecognizer(const std::string& localeIdentifier) = 0;
};

}  // namespace platform::desktop
