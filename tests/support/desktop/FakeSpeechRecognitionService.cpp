#include "support/desktop/FakeSpeechRecognitionService.h"

namespace testsupport {

using platform::desktop::SpeechRecognitionError;
using platform::desktop::SpeechRecognitionResult;

void FakeSpeechRecognitionService::Recognition::partial(const std::string& text) const {
    handler(SpeechRecognitionResult{text, false}, std::nullopt);
}

void FakeSpeechRecognitionService::Recognition::final(const std::string& text) const {
    handler(SpeechRecognitionResult{text, true}, std::nullopt);
}

void FakeSpeechRecognitionService::Recognition::fail(const SpeechRecognitionError& error) const {
    handler(std::nullopt, error);
}

bool FakeSpeechRecognitionService::Recognition::reportsPartials() const {
    return urlRequest ? urlRequest->shouldReportPartialResults : bufferRequest->shouldReportPartialResults;
}

void FakeSpeechRecognitionService::Task::cancel() {
    std::shared_ptr<Recognition> recognition;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        if (reportsCancellation) recognition = recognition_.lock();
    }
    if (recognition) recognition->fail(SpeechRecognitionError::cancelled());
}

bool FakeSpeechRecognitionService::Task::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

class FakeSpeechRecognitionService::Recognizer : public platform::desktop::SpeechRecognizer {
public:
    Recognizer(FakeSpeechRecognitionService& service, bool onDevice) : service_(service), onDevice_(onDevice) {}

    bool supportsOnDeviceRecognition() const override { return onDevice_; }

    std::shared_ptr<platform::desktop::SpeechRecognitionTask> recognitionTask(const platform::desktop::SpeechURLRecognitionRequest& request,
                                                                              platform::desktop::SpeechResultHandler handler) override {
        auto recognition = std::make_shared<Recognition>();
        recognition->urlRequest = request;
        recognition->handler = std::move(handler);
        return service_.start(std::move(recognition));
    }

    std::shared_ptr<platform::desktop::SpeechRecognitionTask> recognitionTask(
        std::shared_ptr<platform::desktop::SpeechAudioBufferRecognitionRequest> request,
        platform::desktop::SpeechResultHandler handler) override {
        auto recognition = std::make_shared<Recognition>();
        recognition->bufferRequest = std::move(request);
        recognition->handler = std::move(handler);
        return service_.start(std::move(recognition));
    }

private:
    FakeSpeechRecognitionService& service_;
    bool onDevice_;
};

std::shared_ptr<platform::desktop::SpeechRecognitionTask> FakeSpeechRecognitionService::start(std::shared_ptr<Recognition> recognition) {
    recognition->task = std::make_shared<Task>();
    recognition->task->recognition_ = recognition;
    {
        std::lock_guard lock(mutex_);
        recognitions_.push_back(recognition);
    }
    if (answersWarmups && recognition->bufferRequest && !recognition->reportsPartials()) recognition->final("");
    if (onStart) onStart(*recognition);
    return recognition->task;
}

platform::desktop::SpeechAuthorizationStatus FakeSpeechRecognitionService::authorizationStatus() {
    return status;
}

void FakeSpeechRecognitionService::requestAuthorization(std::function<void(platform::desktop::SpeechAuthorizationStatus)> completion) {
    {
        std::lock_guard lock(mutex_);
        ++authorizationRequests_;
    }
    completion(status);
}

std::shared_ptr<platform::desktop::SpeechRecognizer> FakeSpeechRecognitionService::makeRecognizer(const std::string& localeIdentifier) {
    if (!locales.contains(localeIdentifier)) return nullptr;
    std::lock_guard lock(mutex_);
    ++recognizersMade_;
    return std::make_shared<Recognizer>(*this, supportsOnDevice);
}

std::vector<std::shared_ptr<FakeSpeechRecognitionService::Recognition>> FakeSpeechRecognitionService::recognitions() const {
    std::lock_guard lock(mutex_);
    return recognitions_;
}

int FakeSpeechRecognitionService::authorizationRequests() const {
    std::lock_guard lock(mutex_);
    return authorizationRequests_;
}

int FakeSpeechRecognitionService::recognizersMade() const {
    std::lock_guard lock(mutex_);
    return recognizersMade_;
}

}  // namespace testsupport
