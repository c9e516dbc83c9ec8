#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

#include "velto/core/EnginePreference.h"

namespace velto {

class EngineState;

// The engine model downloads the engines pane starts. They belong to the
// application, not to a pane: one that closes leaves them running, and each
// download's completion updates the engine state whether or not a pane is
// open. At most one download per engine runs at a time. Main thread only.
class EngineDownloads : public QObject {
    Q_OBJECT

public:
    // What a finished download goes on to do.
    enum class Purpose {
        // The engine was chosen before its model was there: it becomes the
        // choice, unless another engine was chosen meanwhile.
        queued,
        // The streaming model for live partials beside the batch engine: the
        // choice stays.
        sidecar,
    };

    // Fetches and loads one engine's model, blocking; runs on a worker thread
    // and ends early with an error once the stop is requested.
    using Fetch = std::function<void(EnginePreference engine, std::stop_token stop)>;

    // The engine state must outlive the downloads.
    explicit EngineDownloads(EngineState& engineState, Fetch fetch = fetchModel, QObject* parent = nullptr);
    // Asks the running downloads to stop; their completions do not run.
    ~EngineDownloads() override;

    bool isDownloading(EnginePreference engine) const { return running_.count(engine) != 0; }
    // Starts the download on a later turn of the event loop; false (and
    // nothing started) for the on-device engine or while one runs for it.
    bool start(EnginePreference engine, Purpose purpose);
    // At launch: an engine left pending by an earlier run (whose download
    // ended with that process) is promoted when its model is on disk, and
    // otherwise downloaded again as a queued engine.
    void resumePending();

    // The package's download and trial load of the engine's model; nothing
    // for the on-device engine.
    static void fetchModel(EnginePreference engine, std::stop_token stop);

signals:
    // A download ended: no error text when it succeeded. Emitted before the
    // engine state changes that follow it.
    void downloadFinished(velto::EnginePreference engine, const std::optional<std::string>& error);

private:
    void complete(EnginePreference engine, Purpose purpose, const std::optional<std::string>& error);

    EngineState& engineState_;
    Fetch fetch_;
    std::map<EnginePreference, std::stop_source> running_;
};

}  // namespace velto
