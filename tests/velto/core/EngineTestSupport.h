#pragma once

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "support/ThrownError.h"
#include "support/desktop/FakeSpeechRecognitionService.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/qt/AwaitTask.h"
#include "velto/core/ASRError.h"
#include "velto/core/AppleSpeechEngine.h"

namespace enginetest {

// The text a wait ended with, or the description of its ASRError.
struct Outcome {
    std::optional<std::string> text;
    std::string error;
    bool operator==(const Outcome&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
        return outcome.text ? out << '"' << *outcome.text << '"' : out << "error: " << outcome.error;
    }
};

inline Outcome outcomeOf(QCoro::Task<std::string>&& task) {
    try {
        return {testsupport::awaitTask(std::move(task)), {}};
    } catch (const velto::ASRError& error) {
        return {std::nullopt, error.description()};
    }
}

inline Outcome text(std::string value) {
    return {std::move(value), {}};
}
inline Outcome failure(std::string description) {
    return {std::nullopt, std::move(description)};
}

// Lets queued resumptions run.
inline void settle() {
    QCoreApplication::processEvents();
}

// The on-device engine over a scripted recognizer and a virtual clock.
struct EngineFixture {
    std::shared_ptr<testsupport::FakeSpeechRecognitionService> speech = std::make_shared<testsupport::FakeSpeechRecognitionService>();
    std::shared_ptr<testsupport::ManualTimerScheduler> timers = std::make_shared<testsupport::ManualTimerScheduler>();
    std::shared_ptr<velto::AppleSpeechEngine> engine = std::make_shared<velto::AppleSpeechEngine>(
        velto::AppleSpeechEngine::standardDisplayName, velto::AppleSpeechEngine::standardLocale, velto::EngineServices{speech, timers});

    std::shared_ptr<testsupport::FakeSpeechRecognitionService::Recognition> lastRecognition() const {
        auto all = speech->recognitions();
        return all.empty() ? nullptr : all.back();
    }
};

}  // namespace enginetest
