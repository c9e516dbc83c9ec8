#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korvane/tts/pockettts/PocketTtsLanguage.h"
#include "support/TemporaryDirectory.h"
#include "support/hub/HubSandbox.h"
#include "support/pockettts/TinyPack.h"
#include "support/pockettts/VoiceFiles.h"

namespace pocketttstests {

inline const std::string repository = "Tessaly/pocket-tts-coreml";

// Entries of the remote pack folder that a download must pass over.
inline const std::vector<std::string> skippedAssets = {
    "v2/english/.DS_Store",
    "v2/english/verify.wav",
    "v2/english/constants/tokenizer.model",
    "v2/english/constants_bin/.DS_Store",
    "v2/english/cond_step.mlpackage/Manifest.json",
};

// The loopback hub holding the PocketTTS repository: the tiny "english" (6 layers) and
// "french_24l" (24 layers) packs with both precisions' step models and no voices, and the fp32
// voice encoder; the package's registry pointed at it, a home folder of the test's own and
// captured log lines.
class PocketTtsHubTest : public ::testing::Test, protected testsupport::HubSandbox {
protected:
    PocketTtsHubTest() {
        hub.addFolder(repository, repositorySource().path());
        for (const auto& path : skippedAssets) hub.addFile(repository, path, "skip me");
    }

    static const testsupport::TemporaryDirectory& repositorySource() {
        static const auto source = [] {
            namespace pt = testsupport::pockettts;
            auto folder = std::make_unique<testsupport::TemporaryDirectory>();
            for (const auto language : {korvane::PocketTtsLanguage::english, korvane::PocketTtsLanguage::french24L}) {
                pt::TinyPack pack;
                pack.language = language;
                pack.constants.voiceFiles.clear();
                for (const auto precision : {korvane::PocketTtsPrecision::fp16, korvane::PocketTtsPrecision::int8}) {
                    pack.precision = precision;
                    pt::writeTinyPack(*folder / korvane::repoSubdirectory(language), pack);
                }
            }
            pt::mimiEncoderBundle().writeTo(folder->path());
            return folder;
        }();
        return *source;
    }

    // A voice of `layers` layers served at the pack's constants_bin.
    void serveVoice(const std::string& languageFolder, const std::string& name, std::size_t layers = 6) {
        hub.addFile(repository, languageFolder + "/constants_bin/" + name + ".safetensors",
                    testsupport::pockettts::voiceFile(std::vector<std::int64_t>(layers, 2), 2));
    }

    // Repository paths of the single files requested.
    std::vector<std::string> fileRequests() const { return HubSandbox::fileRequests(repository); }
};

}  // namespace pocketttstests
