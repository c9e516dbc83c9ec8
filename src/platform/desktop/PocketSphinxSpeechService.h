#pragma once

#include <filesystem>
#include <memory>

#include "platform/desktop/SpeechRecognizer.h"

namespace platform::desktop {

// On-device recognition with pocketsphinx and its en-US model. Each
// recognition runs on a thread of its own and calls its handler there.
class PocketSphinxSpeechService : public SpeechRecognitionService {
public:
    static constexpr const char* defaultModelFolder = "/usr/share/pocketsphinx/model/en-us";

    explicit PocketSphinxSpeechService(std::filesystem::path modelFolder = defaultModelFolder);
    // Recognitions still running when the service and all its recognizers
    // are gone are cancelled and waited for.
    ~PocketSphinxSpeechService() override;

    // The acoustic model, the language model and the dictionary are in the
    // folder. Authorisation and on-device support both mean exactly this.
    static bool isModelInstalled(const std::filesystem::path& modelFolder = defaultModelFolder);

    // Authorized when the model is installed, else denied.
    SpeechAuthorizationStatus authorizationStatus() override;
    // Answers at once, on the calling thread.
    void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> completion) override;
    // A recognizer for "en-US" (also written "en_US"); nothing for any other locale.
    std::shared_ptr<SpeechRecognizer> makeRecognizer(const std::string& localeIdentifier) override;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform::desktop
