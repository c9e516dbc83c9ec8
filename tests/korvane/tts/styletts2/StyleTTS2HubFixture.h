#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/TemporaryDirectory.h"
#include "support/hub/HubSandbox.h"
#include "support/styletts2/StyleTTS2StagePrograms.h"

namespace styletts2tests {

inline const std::string repository = "Tessaly/StyleTTS-2-coreml";
inline const std::string kokoroRepository = "Tessaly/kokoro-82m-coreml";

// The loopback hub holding the StyleTTS2 repository (the tiny default stages under
// "iteration_3/compiled", the six bucket bundles at the top) and the Kokoro repository's G2P
// assets and lexicon; the package's registry pointed at it, a home folder of the test's own and
// captured log lines.
class StyleTTS2HubTest : public ::testing::Test, protected testsupport::HubSandbox {
protected:
    StyleTTS2HubTest() {
        hub.addFolder(repository, repositorySource().path());
        for (const char* bundle : {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc"})
            hub.addFile(kokoroRepository, std::string(bundle) + "/coremldata.bin", "header");
        hub.addFile(kokoroRepository, "g2p_vocab.json", "{}");
        hub.addFile(kokoroRepository, "us_lexicon_cache.json", lexicon);
    }

    static const testsupport::TemporaryDirectory& repositorySource() {
        static const auto source = [] {
            auto folder = std::make_unique<testsupport::TemporaryDirectory>();
            testsupport::styletts2::writeRepository(folder->path());
            return folder;
        }();
        return *source;
    }

    std::vector<std::string> fileRequests() const { return HubSandbox::fileRequests(repository); }
    // The model folder below the test's cache folder.
    std::filesystem::path modelFolder() const { return cache / "styletts2"; }
    std::filesystem::path defaultRoot() const { return home / ".cache/korvane/Models"; }

    const std::string lexicon = R"({"lower": {"a": "ə"}})";
};

}  // namespace styletts2tests
