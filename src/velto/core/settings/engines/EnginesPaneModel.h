#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "velto/core/EnginePreference.h"
#include "velto/core/kit/AlertPresenting.h"
#include "velto/core/settings/engines/EngineCatalogue.h"
#include "velto/core/settings/engines/EngineModelFiles.h"

namespace velto {

class EngineDownloads;
class EngineState;

// The engines pane's view-local values and actions: what it knows of each
// model on disk and the message of its error card, the card states, choosing
// an engine, downloading and deleting models. The engine choice itself goes
// through the shared engine state; downloads go to the application's
// EngineDownloads and outlive the pane. Main thread only.
class EnginesPaneModel : public QObject {
    Q_OBJECT

public:
    // Removes an engine's model folder; throws what the removal failed with.
    using RemoveModelFiles = std::function<void(EnginePreference)>;

    // Everything given must outlive the model. The status table and the error
    // start empty.
    EnginesPaneModel(EngineState& engineState, EngineDownloads& downloads, AlertPresenting& alerts,
                     RemoveModelFiles removeModelFiles = EngineModelFiles::removeModelFiles, QObject* parent = nullptr);

    const std::map<EnginePreference, ModelStatus>& modelStatus() const { return modelStatus_; }
    // The entry, or notDownloaded without one.
    ModelStatus status(EnginePreference engine) const;
    const std::optional<std::string>& downloadError() const { return downloadError_; }
    void clearDownloadError();

    EngineCardState cardState(EnginePreference engine) const;
    // "Active engine · " and the engine in use.
    std::string bannerTitle() const;
    std::string bannerSubtitle() const;
    // How many engines are ready on this machine, of the three.
    std::string installedSummary() const;

    // A card's click: a ready engine is chosen at once, one without its model
    // is queued and downloaded; the engine in use and one downloading stay.
    void select(EnginePreference engine);
    // Downloads for a chosen engine, or for live partials beside the batch
    // engine without choosing it. One download per engine at a time.
    void startDownload(EnginePreference engine);
    void downloadSidecar(EnginePreference engine);
    // Re-reads the engine's model from disk unless it is downloading.
    void refreshStatus(EnginePreference engine);
    // Every engine, in catalogue order: the pane came on screen.
    void refreshAll();
    // Asks first; the engine in use or chosen gives way to the on-device
    // engine before its folder goes.
    void deleteModel(EnginePreference engine);
    // The question deleteModel() asks.
    Alert deletionAlert(EnginePreference engine) const;

signals:
    void modelStatusChanged();
    void downloadErrorChanged();

private:
    void setStatus(EnginePreference engine, ModelStatus status);
    void setDownloadError(std::optional<std::string> error);
    void beginDownload(EnginePreference engine, bool sidecar);
    void downloadFinished(EnginePreference engine, const std::optional<std::string>& error);

    EngineState& engineState_;
    EngineDownloads& downloads_;
    AlertPresenting& alerts_;
    RemoveModelFiles removeModelFiles_;
    std::map<EnginePreference, ModelStatus> modelStatus_;
    std::optional<std::string> downloadError_;
};

}  // namespace velto
