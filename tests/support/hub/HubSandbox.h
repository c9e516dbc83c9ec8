#pragma once

#include <string>
#include <vector>

#include "korvane/ModelRegistry.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/hub/LoopbackHub.h"

namespace testsupport {

// A loopback hub that the package's registry points at, no hub token in the environment, a home
// folder of the test's own, a cache folder and captured log lines: the setting of a test that
// downloads models. (The programs using it link korvane and test_support.)
struct HubSandbox {
    HubSandbox() {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        environment.set("HOME", home.path().string());
        korvane::ModelRegistry::setBaseURL(hub.baseURL());
    }

    // The repository paths of the files of `repo` requested so far.
    std::vector<std::string> fileRequests(const std::string& repo) const { return hub.fileRequests(repo); }
    bool logged(const std::string& message) const { return log.hasMessage(message); }

    ScopedEnvironment environment;
    LoopbackHub hub;
    TemporaryDirectory home;
    TemporaryDirectory cache;
    CapturingLog log;
};

}  // namespace testsupport
