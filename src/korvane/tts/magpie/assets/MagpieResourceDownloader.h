#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>

#include "korvane/DownloadUtils.h"
#include "korvane/tts/magpie/MagpieLanguage.h"

namespace korvane {

// Puts the Magpie repository on disk: the models and constants (one repository download when any
// of them is missing), the optional prefill model, and each language's tokenizer files, fetched
// one by one. Nothing present is fetched again. Holds no state; calls block, and a stop ends them
// with platform::concurrency::CancellationError.
class MagpieResourceDownloader {
public:
    MagpieResourceDownloader() = delete;

    // Returns the repository folder, `directory` (else ~/.cache/korvane/Models) + "magpie-tts".
    // A prefill that cannot be fetched is only warned about: synthesis then prefills step by step.
    static std::filesystem::path ensureAssets(const std::set<MagpieLanguage>& languages,
                                              const std::optional<std::filesystem::path>& directory, bool includePrefill,
                                              const DownloadUtils::ProgressHandler& progressHandler = {}, std::stop_token stop = {});

    // Fetches the language's missing tokenizer files into the repository's "tokenizer" folder,
    // in order. A failed fetch or write is MagpieError::tokenizerDataMissing(<language code>,
    // <file name>); the files fetched before it stay.
    static void ensureTokenizer(MagpieLanguage language, const std::filesystem::path& repoDirectory, std::stop_token stop = {});

    static std::filesystem::path constantsDirectory(const std::filesystem::path& repoDirectory);
    static std::filesystem::path tokenizerDirectory(const std::filesystem::path& repoDirectory);
};

}  // namespace korvane
