#include "velto/core/engines/DownloadProgressLog.h"

#include <memory>
#include <mutex>

#include "platform/desktop/DesktopLog.h"

namespace velto {

korvane::DownloadUtils::ProgressHandler downloadProgressLog(std::string modelName) {
    struct State {
        std::mutex mutex;
        int completedFiles = -1;
    };
    auto state = std::make_shared<State>();
    return [state, modelName = std::move(modelName)](const korvane::DownloadUtils::DownloadProgress& progress) {
        using Kind = korvane::DownloadUtils::DownloadPhase::Kind;
        if (progress.phase.kind() != Kind::downloading) return;
        const int completed = progress.phase.completedFiles();
        {
            // Handlers may be called from several download threads at once.
            std::lock_guard lock(state->mutex);
            if (completed <= state->completedFiles) return;
            state->completedFiles = completed;
        }
        platform::desktop::logDesktop(
            platform::log::OsLogType::info, "ModelDownload",
            modelName + ": " + std::to_string(completed) + " of " + std::to_string(progress.phase.totalFiles()) + " files downloaded");
    };
}

}  // namespace velto
