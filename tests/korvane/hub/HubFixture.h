#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "korvane/DownloadUtils.h"
#include "korvane/ModelRegistry.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/hub/LoopbackHub.h"

namespace hubtests {

using Progress = korvane::DownloadUtils::DownloadProgress;
using Phase = korvane::DownloadUtils::DownloadPhase;
using HubError = korvane::DownloadUtils::HuggingFaceDownloadError;

// A loopback hub that the package's registry points at, an empty cache folder, no token in the
// environment, captured log lines and a progress recorder.
class HubTest : public ::testing::Test {
protected:
    HubTest() {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        korvane::ModelRegistry::setBaseURL(hub.baseURL());
    }

    // A compiled-bundle folder as the hub holds it.
    void addBundle(const std::string& repo, const std::string& path) {
        hub.addFile(repo, path + "/coremldata.bin", "header");
        hub.addFile(repo, path + "/weights/weight.bin", std::string(300, 'w'));
    }

    korvane::DownloadUtils::ProgressHandler recorder() {
        return [this](const Progress& p) {
            std::lock_guard lock(mutex);
            progress.push_back(p);
        };
    }

    std::vector<std::string> requestPaths() const {
        std::vector<std::string> paths;
        for (const auto& request : hub.requests()) paths.push_back(request.path);
        return paths;
    }

    bool logged(const std::string& message) const {
        auto messages = log.messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    testsupport::ScopedEnvironment environment;
    testsupport::LoopbackHub hub;
    testsupport::TemporaryDirectory cache;
    testsupport::CapturingLog log;
    std::mutex mutex;
    std::vector<Progress> progress;
};

using testsupport::thrownError;

// Every file below `folder` (temporaries and links included), sorted.
inline std::vector<std::string> filesBelow(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace hubtests
