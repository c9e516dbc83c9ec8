#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/hub/LoopbackHub.h"
#include "support/ml/TinyBundle.h"

// A tiny Mandarin CTC model set whose output the audio sets. The window's samples 0...3 and its
// last two samples are frames whose class is the sample's value (0 is the blank, 7000); a last
// frame holds 100 + the whole seconds of "audio_length" (200 + with the 32-bit encoder build).
// The vocabulary: 5 "▁你", 9 "好", 100 + s "▁<s>s", 200 + s "▁fp32:<s>s", others "<id>".
namespace zhcntest {

inline constexpr int classes = 7001;
inline constexpr int window = 240000;

testsupport::TinyBundle preprocessor();
// `offset` is added to the seconds of the length frame.
testsupport::TinyBundle encoder(const std::string& name, int offset);
testsupport::TinyBundle decoder();

// The 7001 pieces, as a JSON array or as an object with decimal keys.
std::string vocabularyJson(bool objectForm);

// The four bundles and "vocab.json".
void writeModelSet(const std::filesystem::path& folder, bool objectForm = false);

// The hub serves the set as the Mandarin repository; the data home is a fresh folder; no hub token
// is set; log lines are captured.
class ZhCnHubTest : public ::testing::Test {
protected:
    ZhCnHubTest();

    bool logged(const std::string& message) const {
        const auto messages = log.messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    std::size_t fileRequests() const;

    static constexpr const char* repository = "Tessaly/parakeet-ctc-0.6b-zh-cn-coreml";
    testsupport::ScopedEnvironment environment;
    testsupport::LoopbackHub hub;
    testsupport::TemporaryDirectory published{"ravik-zhcn-published"};
    testsupport::TemporaryDirectory home{"ravik-zhcn-home"};
    std::filesystem::path models;         // <data home>/Korvane/Models
    std::filesystem::path defaultFolder;  // models/parakeet-ctc-zh-cn
    testsupport::CapturingLog log;
};

}  // namespace zhcntest
