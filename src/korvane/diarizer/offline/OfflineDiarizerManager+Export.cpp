#include <cerrno>

#include "korvane/diarizer/offline/OfflineDiarizerManager.h"
#include "korvane/diarizer/offline/core/EmbeddingExportPayload.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"

namespace korvane {

void OfflineDiarizerManager::exportEmbeddings(const std::vector<TimedEmbedding>& embeddings, const std::vector<int>& assignments,
                                              const std::string& path) const {
    std::vector<EmbeddingExportPayload> records;
    records.reserve(embeddings.size());
    for (std::size_t i = 0; i < embeddings.size(); ++i) records.emplace_back(embeddings[i], i < assignments.size() ? assignments[i] : -1);
    const std::string bytes = EmbeddingExportPayload::encode(records);

    const std::filesystem::path file = std::filesystem::absolute(path);
    // The atomic writer would create a missing folder; an export into one is a mistake.
    std::error_code ec;
    if (!std::filesystem::is_directory(file.parent_path(), ec)) throw platform::SystemError::fromErrno(ENOENT, "Could not write", file);
    platform::sys::writeFileAtomically(file, bytes);
    logger_.info("Exported " + std::to_string(records.size()) + " embeddings to " + path);
}

}  // namespace korvane
