#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "korvane/ModelRegistry.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/hub/LoopbackHub.h"
#include "support/kokoro/KokoroStagePrograms.h"

namespace kokorotests {

inline const std::string repository = "Tessaly/kokoro-82m-coreml";

// The loopback hub holding the Kokoro repository (both variant folders, with working tiny stage
// programs, and the Mandarin assets), the package's registry pointed at it, a home folder of the
// test's own and captured log lines.
class KokoroHubTest : public ::testing::Test {
protected:
    KokoroHubTest() {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        environment.set("HOME", home.path().string());
        korvane::ModelRegistry::setBaseURL(hub.baseURL());
        hub.addFolder(repository, repositorySource().path());
        hub.addFile(repository, "ANE-zh/g2pw/g2pw.mlmodelc/coremldata.bin", "header");
        for (const char* file :
             {"pinyin_phrases.bin", "pinyin_single.bin", "jieba_hmm_start.bin", "jieba_hmm_trans.bin", "jieba_hmm_emit.bin"})
            hub.addFile(repository, std::string("ANE-zh/assets/") + file, std::string(3000, 'p'));
        for (const char* file : {"vocab.txt", "POLYPHONIC_CHARS.txt"}) hub.addFile(repository, std::string("ANE-zh/g2pw/") + file, "行\n");
    }

    // Requests for single files of the repository ("/Tessaly/kokoro-82m-coreml/resolve/main/<path>" → path).
    std::vector<std::string> fileRequests() const {
        const std::string prefix = "/" + repository + "/resolve/main/";
        std::vector<std::string> paths;
        for (const auto& request : hub.requests())
            if (request.path.rfind(prefix, 0) == 0) paths.push_back(request.path.substr(prefix.size()));
        return paths;
    }

    // Both variant folders, written once for the whole program.
    static const testsupport::TemporaryDirectory& repositorySource() {
        static const auto source = [] {
            auto folder = std::make_unique<testsupport::TemporaryDirectory>();
            testsupport::kokoro::writeVariantFolder(*folder / "ANE", {{0, 1, 2, 3, 4, 5}});
            testsupport::kokoro::writeVariantFolder(*folder / "ANE-zh", {{0, 1, 2, 3, 4, 5}}, true);
            return folder;
        }();
        return *source;
    }

    bool logged(const std::string& message) const {
        const auto messages = log.messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    testsupport::ScopedEnvironment environment;
    testsupport::LoopbackHub hub;
    testsupport::TemporaryDirectory home;
    testsupport::TemporaryDirectory cache;
    testsupport::CapturingLog log;
};

}  // namespace kokorotests
