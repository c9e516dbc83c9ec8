#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/streaming/StreamingAsrManager.h"
#include "korvane/shared/AudioFixtures.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

// What the streaming manager tests share: 16 kHz mono buffers, a folder for model sets and the
// captured log.
namespace streamingtest {

inline platform::audio::PcmBuffer pcm(const std::vector<float>& samples) {
    return audiofixtures::buffer({samples}, 16000);
}

inline korvane::ASRError::Kind failureKind(const std::function<void()>& call) {
    return testsupport::thrownError<korvane::ASRError>(call).kind();
}

// Appends the samples and decodes, returning the running transcript.
inline std::string feed(korvane::StreamingAsrManager& manager, const std::vector<float>& samples) {
    manager.appendAudio(pcm(samples));
    manager.processBufferedAudio();
    return manager.getPartialTranscript();
}

class ManagerTest : public ::testing::Test {
protected:
    bool logged(const std::string& message) const {
        const auto messages = log.messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    std::size_t loggedStartingWith(const std::string& prefix) const {
        const auto messages = log.messages();
        return static_cast<std::size_t>(
            std::count_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.starts_with(prefix); }));
    }

    // A new folder name below `folder` for each model set a test writes.
    std::filesystem::path nextSet() { return folder / std::to_string(sets++); }

    testsupport::TemporaryDirectory folder;
    testsupport::CapturingLog log;
    int sets = 0;
};

}  // namespace streamingtest
