#include "velto/core/engines/ParakeetStreamingEngine.h"

#include <cstdint>
#include <limits>

#include "korvane/asr/parakeet/streaming/StreamingAsrManager.h"
#include "korvane/asr/parakeet/streaming/nemotron/StreamingNemotronAsrManager.h"
#include "platform/audio/AudioFile.h"
#include "platform/desktop/DesktopLog.h"
#include "velto/core/ASRError.h"
#include "velto/core/engines/DownloadProgressLog.h"
#include "velto/core/engines/NemotronLiveSession.h"
#include "velto/core/engines/WorkerThread.h"

namespace velto {

namespace {

void log(platform::log::OsLogType type, const std::string& message) {
    platform::desktop::logDesktop(type, "ParakeetStreamingEngine", message);
}

}  // namespace

StreamingManagerFactory packageStreamingManagers(korvane::StreamingModelVariant variant) {
    return [variant]() -> std::shared_ptr<korvane::StreamingAsrManager> { return korvane::createManager(variant); };
}

ParakeetStreamingEngine::ParakeetStreamingEngine(korvane::StreamingModelVariant variant, StreamingManagerFactory makeManager)
    : variant_(variant), makeManager_(makeManager ? std::move(makeManager) : packageStreamingManagers(variant)) {}

void ParakeetStreamingEngine::loadModels(korvane::StreamingAsrManager& manager, std::stop_token stop) {
    if (auto* nemotron = dynamic_cast<korvane::StreamingNemotronAsrManager*>(&manager)) {
        nemotron->loadModels(std::nullopt, std::nullopt, downloadProgressLog(standardDisplayName), std::move(stop));
    } else {
        manager.loadModels(std::move(stop));
    }
}

void ParakeetStreamingEngine::runPipelineWarmup(korvane::StreamingAsrManager& manager) {
    constexpr std::uint32_t oneSecond = 16000;
    const auto format = platform::audio::AudioFormat::standard(oneSecond, 1);
    if (!format) return;
    auto silence = platform::audio::PcmBuffer::make(*format, oneSecond);
    if (!silence) return;
    silence->setFrameLength(oneSecond);
    try {
        manager.reset();
        manager.appendAudio(*silence);
        manager.processBufferedAudio();
        manager.finish();
        manager.reset();
    } catch (const std::exception& error) {
        log(platform::log::OsLogType::info, "Warm-up stopped: " + platform::describe(error));
    }
}

QCoro::Task<> ParakeetStreamingEngine::prepare() {
    if (manager_) co_return;
    auto self = shared_from_this();
    auto loading = onWorkerThread([makeManager = makeManager_] {
        auto manager = makeManager();
        loadModels(*manager);
        runPipelineWarmup(*manager);
        return manager;
    });
    manager_ = co_await std::move(loading);
}

QCoro::Task<std::shared_ptr<korvane::StreamingAsrManager>> ParakeetStreamingEngine::preparedManager() {
    if (!manager_) co_await prepare();
    auto manager = manager_;
    co_return manager;
}

QCoro::Task<std::string> ParakeetStreamingEngine::transcribe(std::filesystem::path audioFileURL) {
    auto self = shared_from_this();
    auto manager = co_await preparedManager();
    if (!manager) throw ASRError::recognizerUnavailable();
    auto transcribing = onWorkerThread([manager, url = std::move(audioFileURL)]() -> std::string {
        auto file = platform::audio::AudioFile::openForReading(url);
        const std::int64_t frames = file.length();
        if (frames <= 0) return {};
        // One buffer holds at most 2^32 - 1 frames (a day of audio at 48 kHz).
        if (frames > std::numeric_limits<std::uint32_t>::max()) throw ASRError::recognizerUnavailable();
        auto buffer = platform::audio::PcmBuffer::make(file.processingFormat(), static_cast<std::uint32_t>(frames));
        if (!buffer) throw ASRError::recognizerUnavailable();
        file.read(*buffer);
        manager->reset();
        try {
            manager->appendAudio(*buffer);
            manager->processBufferedAudio();
            return manager->finish();
        } catch (...) {
            throw ASRError::underlying(std::current_exception());
        }
    });
    co_return co_await std::move(transcribing);
}

QCoro::Task<std::shared_ptr<LiveSession>> ParakeetStreamingEngine::startLive() {
    auto self = shared_from_this();
    auto manager = co_await preparedManager();
    if (!manager) co_return std::shared_ptr<LiveSession>();
    auto opening = NemotronLiveSession::afterReset(std::move(manager));
    co_return co_await std::move(opening);
}

QCoro::Task<> ParakeetStreamingEngine::dropManager() {
    if (!manager_) co_return;
    auto self = shared_from_this();
    // Detached first: the field never names a recognizer being cleaned up.
    auto releasing = NemotronLiveSession::release(std::exchange(manager_, nullptr));
    co_await std::move(releasing);
}

}  // namespace velto
