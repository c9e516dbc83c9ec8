#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/TemporaryDirectory.h"
#include "support/hub/HubSandbox.h"
#include "support/kokoro/KokoroStagePrograms.h"

namespace kokorotests {

inline const std::string repository = "Tessaly/kokoro-82m-coreml";

// The loopback hub holding the Kokoro repository (both variant folders, with working tiny stage
// programs, and the Mandarin assets), the package's registry pointed at it, a home folder of the
// test's own and captured log lines.
class KokoroHubTest : public ::testing::Test, protected testsupport::HubSandbox {
protected:
    KokoroHubTest() {
        hub.addFolder(repository, repositorySource().path());
        hub.addFile(repository, "ANE-zh/g2pw/g2pw.mlmodelc/coremldata.bin", "header");
        for (const char* file :
             {"pinyin_phrases.bin", "pinyin_single.bin", "jieba_hmm_start.bin", "jieba_hmm_trans.bin", "jieba_hmm_emit.bin"})
            hub.addFile(repository, std::string("ANE-zh/assets/") + file, std::string(3000, 'p'));
        for (const char* file : {"vocab.txt", "POLYPHONIC_CHARS.txt"}) hub.addFile(repository, std::string("ANE-zh/g2pw/") + file, "行\n");
    }

    // Requests for single files of the repository ("/Tessaly/kokoro-82m-coreml/resolve/main/<path>" → path).
    std::vector<std::string> fileRequests() const { return HubSandbox::fileRequests(repository); }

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
};

}  // namespace kokorotests
