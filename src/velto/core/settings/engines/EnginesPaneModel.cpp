#include "velto/core/settings/engines/EnginesPaneModel.h"

#include <algorithm>
#include <exception>

#include "platform/desktop/DesktopLog.h"
#include "platform/sys/Error.h"
#include "velto/core/EngineState.h"
#include "velto/core/settings/engines/EngineDownloads.h"
#include "velto/core/settings/engines/EngineModelFiles.h"
#include "velto/core/settings/engines/EnginesPaneLayout.h"

namespace velto {

namespace {
using Kind = ModelStatus::Kind;

std::string name(EnginePreference engine) {
    return std::string(engineDisplayName(engine));
}
}  // namespace

EnginesPaneModel::EnginesPaneModel(EngineState& engineState, EngineDownloads& downloads, AlertPresenting& alerts,
                                   RemoveModelFiles removeModelFiles, QObject* parent)
    : QObject(parent), engineState_(engineState), downloads_(downloads), alerts_(alerts), removeModelFiles_(std::move(removeModelFiles)) {
    connect(&downloads_, &EngineDownloads::downloadFinished, this, &EnginesPaneModel::downloadFinished);
}

ModelStatus EnginesPaneModel::status(EnginePreference engine) const {
    const auto found = modelStatus_.find(engine);
    return found == modelStatus_.end() ? ModelStatus::notDownloaded() : found->second;
}

void EnginesPaneModel::setStatus(EnginePreference engine, ModelStatus status) {
    const auto found = modelStatus_.find(engine);
    if (found != modelStatus_.end() && found->second == status) return;
    modelStatus_[engine] = status;
    emit modelStatusChanged();
}

void EnginesPaneModel::setDownloadError(std::optional<std::string> error) {
    if (downloadError_ == error) return;
    downloadError_ = std::move(error);
    emit downloadErrorChanged();
}

void EnginesPaneModel::clearDownloadError() {
    setDownloadError(std::nullopt);
}

EngineCardState EnginesPaneModel::cardState(EnginePreference engine) const {
    if (engine == engineState_.live()) return EngineCardState::active;
    if (engineState_.pending() == engine) return EngineCardState::downloading;
    if (engine != engineState_.selected()) return EngineCardState::available;
    return EngineCardState::queuedReady;
}

std::string EnginesPaneModel::bannerTitle() const {
    return EnginesPaneLayout::bannerTitlePrefix + name(engineState_.live());
}

std::string EnginesPaneModel::bannerSubtitle() const {
    if (const auto pending = engineState_.pending())
        return "Downloading " + name(*pending) + " in the background - keep dictating with " + name(engineState_.live()) +
               "; we'll switch automatically on your next dictation after the download finishes.";
    if (engineState_.selected() == engineState_.live())
        return "Used for every transcription. Pick another below - it'll take effect on your next dictation, no relaunch needed.";
    return "Queued \u00B7 " + name(engineState_.selected()) + " will be loaded on your next dictation.";
}

std::string EnginesPaneModel::installedSummary() const {
    const auto ready = std::count_if(modelStatus_.begin(), modelStatus_.end(), [](const auto& entry) {
        return entry.second.kind == Kind::downloaded || entry.second.kind == Kind::builtIn;
    });
    return std::to_string(ready) + " of " + std::to_string(allEnginePreferences.size()) + " ready on device";
}

void EnginesPaneModel::select(EnginePreference engine) {
    if (engine == engineState_.live()) return;
    const auto found = modelStatus_.find(engine);
    if (found != modelStatus_.end()) {
        if (found->second.kind == Kind::downloaded || found->second.kind == Kind::builtIn) {
            engineState_.selectReady(engine);
            return;
        }
        if (found->second.kind == Kind::downloading) return;
    }
    engineState_.queueDownload(engine);
    startDownload(engine);
}

void EnginesPaneModel::startDownload(EnginePreference engine) {
    beginDownload(engine, false);
}

void EnginesPaneModel::downloadSidecar(EnginePreference engine) {
    beginDownload(engine, true);
}

void EnginesPaneModel::beginDownload(EnginePreference engine, bool sidecar) {
    if (status(engine).kind == Kind::downloading || engine == EnginePreference::appleSpeech) return;
    setStatus(engine, ModelStatus::downloading());
    setDownloadError(std::nullopt);
    downloads_.start(engine, sidecar ? EngineDownloads::Purpose::sidecar : EngineDownloads::Purpose::queued);
}

void EnginesPaneModel::downloadFinished(EnginePreference engine, const std::optional<std::string>& error) {
    if (error) {
        setStatus(engine, ModelStatus::notDownloaded());
        setDownloadError(name(engine) + ": " + *error);
        return;
    }
    // This download's mark gives way to what the disk now says.
    setStatus(engine, EngineModelFiles::status(engine));
}

void EnginesPaneModel::refreshStatus(EnginePreference engine) {
    if (status(engine).kind == Kind::downloading) return;
    // A download started by an earlier pane is still on its way.
    if (downloads_.isDownloading(engine)) {
        setStatus(engine, ModelStatus::downloading());
        return;
    }
    setStatus(engine, EngineModelFiles::status(engine));
}

void EnginesPaneModel::refreshAll() {
    for (const auto& descriptor : engineDescriptors()) refreshStatus(descriptor.id);
}

Alert EnginesPaneModel::deletionAlert(EnginePreference engine) const {
    std::string text = "You can re-download anytime by selecting this engine again.";
    if (const ModelStatus current = status(engine); current.kind == Kind::downloaded)
        text = "Frees \u2248 " + std::to_string(current.sizeMB) + " MB on disk. " + text;
    if (engine == engineState_.live()) {
        text = "This engine is currently active - Ravik will switch to the on-device engine first. " + text;
    } else if (engine == engineState_.selected()) {
        text = "This engine is queued for your next dictation - the queue will be canceled. " + text;
    }
    return {Alert::Style::warning, "Delete " + name(engine) + "?", std::move(text), {"Delete", Alert::cancelTitle}};
}

void EnginesPaneModel::deleteModel(EnginePreference engine) {
    if (engine == EnginePreference::appleSpeech) return;
    const EnginePreference live = engineState_.live(), selected = engineState_.selected();
    if (alerts_.runModal(deletionAlert(engine)) != 0) return;
    if (engine == live || engine == selected) engineState_.selectReady(EnginePreference::appleSpeech);
    try {
        removeModelFiles_(engine);
    } catch (const std::exception& error) {
        platform::desktop::logDesktop(platform::log::OsLogType::error, "EnginesPane",
                                      "Deleting the " + name(engine) + " model failed: " + platform::describe(error));
        setDownloadError("Couldn't delete " + name(engine) + ": " + platform::describe(error));
        return;
    }
    setStatus(engine, ModelStatus::notDownloaded());
    engineState_.onModelDeleted(engine);
    engineState_.setSidecarChangeCount(engineState_.sidecarChangeCount() + 1);
}

}  // namespace velto
