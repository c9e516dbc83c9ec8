#include "velto/core/engines/ParakeetEngine.h"

#include "korvane/asr/parakeet/ASRConfig.h"
#include "korvane/asr/parakeet/streaming/StreamingAsrManager.h"
#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderState.h"
#include "korvane/shared/TextTrimming.h"
#include "velto/core/ASRError.h"
#include "velto/core/engines/DownloadProgressLog.h"
#include "velto/core/engines/NemotronLiveSession.h"
#include "velto/core/engines/WorkerThread.h"

namespace velto {

ParakeetEngine::ParakeetEngine(StreamingManagerFactory makeSidecar)
    : makeSidecar_(makeSidecar ? std::move(makeSidecar) : packageStreamingManagers(korvane::StreamingModelVariant::nemotron1120ms)) {}

QCoro::Task<> ParakeetEngine::prepare() {
    if (manager_) co_return;
    auto self = shared_from_this();
    auto loading = onWorkerThread([]() -> std::shared_ptr<korvane::AsrManager> {
        using korvane::AsrModels;
        const auto version = korvane::AsrModelVersion::v3;
        const auto precision = korvane::ParakeetEncoderPrecision::int8;
        const auto folder = AsrModels::download(std::nullopt, false, version, precision, downloadProgressLog(standardDisplayName));
        const auto models = AsrModels::load(folder, std::nullopt, version, precision);
        auto manager = std::make_shared<korvane::AsrManager>(korvane::ASRConfig::defaultConfig());
        manager->loadModels(models);
        return manager;
    });
    manager_ = co_await std::move(loading);
}

QCoro::Task<std::string> ParakeetEngine::transcribe(std::filesystem::path audioFileURL) {
    auto self = shared_from_this();
    if (!manager_) co_await prepare();
    if (!manager_) throw ASRError::recognizerUnavailable();
    auto transcribing = onWorkerThread([manager = manager_, url = std::move(audioFileURL)] {
        korvane::TdtDecoderState decoderState(decoderLayers);
        const auto result = manager->transcribe(url, decoderState);
        return korvane::TextTrimming::trimmingWhitespaceAndNewlines(result.text);
    });
    co_return co_await std::move(transcribing);
}

QCoro::Task<std::shared_ptr<LiveSession>> ParakeetEngine::startLive() {
    if (!ParakeetStreamingEngine::isModelDownloaded()) co_return std::shared_ptr<LiveSession>();
    auto self = shared_from_this();
    if (!streamingSidecar_) {
        auto loading = onWorkerThread([makeSidecar = makeSidecar_] {
            auto sidecar = makeSidecar();
            ParakeetStreamingEngine::loadModels(*sidecar);
            return sidecar;
        });
        streamingSidecar_ = co_await std::move(loading);
    }
    auto opening = NemotronLiveSession::afterReset(streamingSidecar_);
    co_return co_await std::move(opening);
}

QCoro::Task<> ParakeetEngine::dropStreamingSidecar() {
    if (!streamingSidecar_) co_return;
    auto self = shared_from_this();
    // Detached first: the field never names a recognizer being cleaned up.
    auto releasing = NemotronLiveSession::release(std::exchange(streamingSidecar_, nullptr));
    co_await std::move(releasing);
}

}  // namespace velto
