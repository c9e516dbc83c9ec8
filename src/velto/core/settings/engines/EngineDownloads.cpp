#include "velto/core/settings/engines/EngineDownloads.h"

#include <QPointer>

#include "korvane/asr/parakeet/streaming/StreamingAsrManager.h"
#include "korvane/asr/parakeet/streaming/StreamingModelVariant.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "platform/desktop/DesktopLog.h"
#include "velto/core/EngineState.h"
#include "velto/core/MainTask.h"
#include "velto/core/engines/DownloadProgressLog.h"
#include "velto/core/engines/ParakeetStreamingEngine.h"
#include "velto/core/engines/WorkerThread.h"
#include "velto/core/settings/engines/EngineCatalogue.h"
#include "velto/core/settings/engines/EngineModelFiles.h"

namespace velto {

EngineDownloads::EngineDownloads(EngineState& engineState, Fetch fetch, QObject* parent)
    : QObject(parent), engineState_(engineState), fetch_(std::move(fetch)) {}

EngineDownloads::~EngineDownloads() {
    for (auto& [engine, stop] : running_) stop.request_stop();
}

void EngineDownloads::fetchModel(EnginePreference engine, std::stop_token stop) {
    switch (engine) {
        case EnginePreference::appleSpeech:
            return;
        case EnginePreference::parakeetTdtV3: {
            using korvane::AsrModels;
            const auto version = korvane::AsrModelVersion::v3;
            const auto precision = korvane::ParakeetEncoderPrecision::int8;
            const auto folder = AsrModels::download(std::nullopt, false, version, precision,
                                                    downloadProgressLog(std::string(engineDisplayName(engine))), stop);
            // Loaded only to prove that the set loads; dropped at once.
            AsrModels::load(folder, std::nullopt, version, precision, {}, stop);
            return;
        }
        case EnginePreference::parakeetStreaming: {
            auto manager = korvane::createManager(korvane::StreamingModelVariant::nemotron1120ms);
            ParakeetStreamingEngine::loadModels(*manager, stop);
            manager->cleanup();
            return;
        }
    }
}

bool EngineDownloads::start(EnginePreference engine, Purpose purpose) {
    if (engine == EnginePreference::appleSpeech || isDownloading(engine)) return false;
    const std::stop_token stop = running_[engine].get_token();
    MainTask::start([self = QPointer<EngineDownloads>(this), fetch = fetch_, engine, purpose, stop](MainTask&) -> QCoro::Task<> {
        std::optional<std::string> error;
        try {
            auto fetching = onWorkerThread([fetch, engine, stop] { fetch(engine, stop); });
            co_await std::move(fetching);
        } catch (...) {
            error = platform::describe(std::current_exception());
        }
        // Gone with the application: nothing is left to tell.
        if (self && !stop.stop_requested()) self->complete(engine, purpose, error);
    });
    return true;
}

void EngineDownloads::complete(EnginePreference engine, Purpose purpose, const std::optional<std::string>& error) {
    running_.erase(engine);
    if (error) {
        platform::desktop::logDesktop(platform::log::OsLogType::error, "EngineDownloads",
                                      std::string(engineDisplayName(engine)) + " download failed: " + *error);
        // A partial streaming model must not test as present.
        if (engine == EnginePreference::parakeetStreaming) ParakeetStreamingEngine::clearCacheDirectory();
        emit downloadFinished(engine, error);
        if (purpose == Purpose::queued && engineState_.pending() == engine) engineState_.clearPending();
        return;
    }
    emit downloadFinished(engine, std::nullopt);
    engineState_.setSidecarChangeCount(engineState_.sidecarChangeCount() + 1);
    if (purpose == Purpose::sidecar) {
        engineState_.postDownloadReadyNotification(engine);
    } else if (engineState_.pending() == engine) {
        engineState_.promotePending();
        engineState_.postDownloadReadyNotification(engine);
    }
}

void EngineDownloads::resumePending() {
    const auto pending = engineState_.pending();
    if (!pending) return;
    if (EngineModelFiles::isPresent(*pending)) {
        complete(*pending, Purpose::queued, std::nullopt);
    } else {
        start(*pending, Purpose::queued);
    }
}

}  // namespace velto
