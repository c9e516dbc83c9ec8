#include "velto/core/AppleSpeechEngine.h"

#include <qcoro/qcorofuture.h>

#include <cmath>

#include "platform/audio/AudioFile.h"
#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/SpeechRecognizer.h"
#include "platform/desktop/TimerScheduler.h"
#include "velto/core/ASRError.h"
#include "velto/core/AppleSpeechLiveSession.h"
#include "velto/core/Completion.h"

namespace velto {

namespace {
using platform::desktop::SpeechAuthorizationStatus;
using platform::desktop::SpeechRecognitionError;
using platform::desktop::SpeechRecognitionResult;
using platform::desktop::SpeechRecognitionTask;
using platform::desktop::SpeechRecognizer;

constexpr const char* logCategory = "AppleSpeechEngine";

// Waits for the completion, or fails it with the time-out error and cancels
// the task once the limit has passed.
template <class T>
QCoro::Task<T> awaitWithin(std::shared_ptr<Completion<T>> completion, std::shared_ptr<SpeechRecognitionTask> task,
                           platform::desktop::TimerScheduler& timers, std::chrono::milliseconds limit) {
    auto timer = timers.schedule(limit, [completion, task, limit] {
        if (!completion->fail(std::make_exception_ptr(ASRError::underlying(AppleSpeechEngine::timeoutError(limit))))) return;
        platform::desktop::logDesktop(platform::log::OsLogType::error, logCategory, "The recognizer gave no result in time; cancelled");
        if (task) task->cancel();
    });
    co_return co_await completion->future();
}

// The length of the recording, to size the wait for its transcript; zero
// when the file cannot be read, which the recognizer reports itself.
double audioFileSeconds(const std::filesystem::path& path) {
    try {
        const auto file = platform::audio::AudioFile::openForReading(path);
        const double rate = file.fileFormat().sampleRate;
        return rate > 0 ? static_cast<double>(file.length()) / rate : 0;
    } catch (const std::exception&) {
        return 0;
    }
}
}  // namespace

AppleSpeechEngine::AppleSpeechEngine(std::string displayName, std::string locale, EngineServices services)
    : displayName_(std::move(displayName)), locale_(std::move(locale)), services_(std::move(services)) {}

std::chrono::milliseconds AppleSpeechEngine::resultTimeLimit(double audioSeconds) {
    // Generous: the recognizer runs several times faster than real time even
    // on a busy machine, and loading its model takes about a second.
    constexpr double baseSeconds = 15, perAudioSecond = 3;
    const double seconds = baseSeconds + perAudioSecond * std::max(audioSeconds, 0.0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(std::min(seconds, 86400.0) * 1000)));
}

std::exception_ptr AppleSpeechEngine::timeoutError(std::chrono::milliseconds limit) {
    const auto seconds = (limit.count() + 999) / 1000;
    return std::make_exception_ptr(platform::Error("No result within " + std::to_string(seconds) + " s"));
}

QCoro::Task<> AppleSpeechEngine::prepare() {
    auto self = shared_from_this();
    auto authorization = std::make_shared<Completion<SpeechAuthorizationStatus>>();
    services_.speech->requestAuthorization([authorization](SpeechAuthorizationStatus status) { authorization->resolve(status); });
    if (co_await authorization->future() != SpeechAuthorizationStatus::authorized) throw ASRError::authorizationDenied();
    auto recognizer = services_.speech->makeRecognizer(locale_);
    if (!recognizer) throw ASRError::recognizerUnavailable();
    if (!recognizer->supportsOnDeviceRecognition()) throw ASRError::onDeviceUnsupported();
    recognizer_ = recognizer;
    co_await runDaemonWarmup(std::move(recognizer));
}

QCoro::Task<> AppleSpeechEngine::runDaemonWarmup(std::shared_ptr<SpeechRecognizer> recognizer) {
    auto request = std::make_shared<platform::desktop::SpeechAudioBufferRecognitionRequest>();
    request->requiresOnDeviceRecognition = true;
    request->shouldReportPartialResults = false;
    const auto format = platform::audio::AudioFormat::standard(16000, 1);
    if (!format) co_return;
    auto silence = platform::audio::PcmBuffer::make(*format, 1600);
    if (!silence) co_return;
    silence->setFrameLength(1600);

    auto firstAnswer = std::make_shared<Completion<>>();
    auto task =
        recognizer->recognitionTask(request, [firstAnswer](const std::optional<SpeechRecognitionResult>&,
                                                           const std::optional<SpeechRecognitionError>&) { firstAnswer->resolve(); });
    request->append(*silence);
    request->endAudio();
    try {
        co_await awaitWithin(firstAnswer, task, *services_.timers, resultTimeLimit(0.1));
    } catch (const std::exception& error) {
        platform::desktop::logDesktop(platform::log::OsLogType::error, logCategory,
                                      "Warm-up ended without an answer: " + platform::describe(error));
    }
}

QCoro::Task<std::shared_ptr<SpeechRecognizer>> AppleSpeechEngine::preparedRecognizer() {
    if (!recognizer_) co_await prepare();
    if (!recognizer_) throw ASRError::recognizerUnavailable();
    // A copy: QCoro moves out of a named value handed to co_return, even a member.
    auto recognizer = recognizer_;
    co_return recognizer;
}

QCoro::Task<std::string> AppleSpeechEngine::transcribe(std::filesystem::path audioFileURL) {
    auto self = shared_from_this();
    auto recognizer = co_await preparedRecognizer();
    const auto limit = resultTimeLimit(audioFileSeconds(audioFileURL));
    platform::desktop::SpeechURLRecognitionRequest request{audioFileURL, true, false};
    auto transcript = std::make_shared<Completion<std::string>>();
    auto task = recognizer->recognitionTask(
        request, [transcript](const std::optional<SpeechRecognitionResult>& result, const std::optional<SpeechRecognitionError>& error) {
            if (error) {
                transcript->fail(std::make_exception_ptr(ASRError::underlying(std::make_exception_ptr(*error))));
            } else if (result && result->isFinal) {
                transcript->resolve(result->bestTranscription);
            }
        });
    co_return co_await awaitWithin(transcript, task, *services_.timers, limit);
}

QCoro::Task<std::shared_ptr<LiveSession>> AppleSpeechEngine::startLive() {
    auto self = shared_from_this();
    auto recognizer = co_await preparedRecognizer();
    auto request = std::make_shared<platform::desktop::SpeechAudioBufferRecognitionRequest>();
    request->requiresOnDeviceRecognition = true;
    request->shouldReportPartialResults = true;
    auto session = std::make_shared<AppleSpeechLiveSession>(request, services_.timers);
    session->setTask(recognizer->recognitionTask(request, AppleSpeechLiveSession::resultHandler(session)));
    co_return session;
}

}  // namespace velto
