#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "velto/core/ASREngine.h"
#include "velto/core/EngineServices.h"

namespace platform::desktop {
class SpeechRecognizer;
}

namespace velto {

// The engine over the on-device speech recognizer (PocketSphinx here).
class AppleSpeechEngine : public ASREngine, public std::enable_shared_from_this<AppleSpeechEngine> {
public:
    static constexpr const char* standardDisplayName = "On-device (PocketSphinx)";
    static constexpr const char* standardLocale = "en-US";

    // Hold it in a shared pointer: its operations keep it alive while they run.
    AppleSpeechEngine(std::string displayName, std::string locale, EngineServices services = EngineServices::standard());

    std::string displayName() const override { return displayName_; }
    const std::string& locale() const { return locale_; }
    bool isPrepared() const { return recognizer_ != nullptr; }

    // Asks for authorisation, makes the recognizer and warms it up, every time.
    // Throws ASRError.
    QCoro::Task<> prepare() override;
    // Throws ASRError (underlying: the recognizer's error).
    QCoro::Task<std::string> transcribe(std::filesystem::path audioFileURL) override;
    // Always a session (an AppleSpeechLiveSession); throws ASRError.
    QCoro::Task<std::shared_ptr<LiveSession>> startLive() override;

    // How long a wait for the recognizer's result may last for this much
    // audio, so that a recognizer that never answers cannot keep the
    // application waiting for ever; such a wait ends in
    // ASRError::underlying(timeoutError(limit)).
    static std::chrono::milliseconds resultTimeLimit(double audioSeconds);
    static std::exception_ptr timeoutError(std::chrono::milliseconds limit);

private:
    QCoro::Task<std::shared_ptr<platform::desktop::SpeechRecognizer>> preparedRecognizer();
    QCoro::Task<> runDaemonWarmup(std::shared_ptr<platform::desktop::SpeechRecognizer> recognizer);

    std::string displayName_;
    std::string locale_;
    EngineServices services_;
    std::shared_ptr<platform::desktop::SpeechRecognizer> recognizer_;
};

}  // namespace velto
