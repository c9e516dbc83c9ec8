#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/hub/LoopbackHub.h"
#include "support/ml/TinyBundle.h"

// A tiny CTC spotting model set: the two bundles with the features the spotter feeds and
// reads, an 11-token vocabulary and its byte-pair tokenizer. "Ravik" encodes as "▁rav" (10),
// "ik" (9).
namespace ctctest {

inline constexpr const char* tokenizerJson = R"({
  "version": "1.0",
  "normalizer": null,
  "added_tokens": [{"id": 0, "content": "<unk>", "special": true}],
  "model": {
    "type": "BPE",
    "vocab": {"<unk>": 0, "\u2581": 1, "r": 2, "a": 3, "v": 4, "i": 5, "k": 6, "\u2581r": 7, "av": 8, "ik": 9, "\u2581rav": 10},
    "merges": ["\u2581 r", "a v", "i k", "\u2581r av"]
  }
})";

inline constexpr const char* vocabularyJson =
    R"({"0": "<unk>", "1": "\u2581", "2": "r", "3": "a", "4": "v", "5": "i", "6": "k", "7": "\u2581r", "8": "av", "9": "ik", "10": "\u2581rav"})";

// "audio" [1, N] float32 and "audio_length" int32 [1] to "melspectrogram_features" and "mel_length".
testsupport::TinyBundle melSpectrogram();
// "melspectrogram_features", "mel_length" and "input_1" (float16 [1, 1, 1, 1]) to "ctc_head_raw_output".
testsupport::TinyBundle audioEncoder();

// The spotting stages at the real window length, whose frames the audio sets: frame k of a
// window takes the sample at k × (240000 / frames) as its level x, and class v of the 12 (the
// vocabulary and blank 11) gets the logit -(10x - v)², so a level of 1.0 selects "▁rav" (10),
// 0.9 "ik" (9) and 1.1 the blank. The options give the layouts the spotter reads, and broken ones.
struct SpotterPrograms {
    std::size_t frames = 188;
    bool halfAudio = false;              // "audio" declared float16
    bool flatAudio = false;              // "audio" declared [240000] rather than [1, 240000]
    bool rank4Mel = false;               // "melspectrogram_features" [1, 1, frames, 1] rather than [1, 1, frames]
    std::optional<int> melLength = 188;  // the "mel_length" output's value; none: no such output
    std::string melOutput = "melspectrogram_features";
    int encoderRank = 3;  // 2 [T, V], 3 [1, T, V], 4 [1, V, 1, T], 5 [1, 1, T, V, 1]
    std::string head = "ctc_head_raw_output";
    // Also "ctc_head_output" holding other values (twice the logits).
    bool bothHeads = false;
};
inline constexpr int spotterClasses = 12;
testsupport::TinyBundle spotterMelSpectrogram(const SpotterPrograms& options);
testsupport::TinyBundle spotterEncoder(const SpotterPrograms& options);
// The logits the encoder gives a level, computed as the program does.
std::vector<float> spotterLogits(float level);

// Both bundles (compiled), "vocab.json" and "tokenizer.json".
void writeModelFolder(const std::filesystem::path& folder);
// The bundle's uncompiled form stored under its compiled name.
void writeUncompiled(const testsupport::TinyBundle& bundle, const std::filesystem::path& folder);

// The hub serves the model folder as both CTC repositories; the data home (and with it the
// model cache) is a fresh folder; no hub token is set; log lines are captured.
class CtcHubTest : public ::testing::Test {
protected:
    CtcHubTest();

    std::size_t fileRequests() const;
    bool logged(const std::string& message) const {
        const auto messages = log.messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    // The captured messages that begin with one of the prefixes, in order.
    std::vector<std::string> messagesStartingWith(const std::vector<std::string>& prefixes) const;

    testsupport::ScopedEnvironment environment;
    testsupport::LoopbackHub hub;
    testsupport::TemporaryDirectory published{"ravik-ctc-published"};
    testsupport::TemporaryDirectory home{"ravik-ctc-home"};
    std::filesystem::path models;  // <data home>/Korvane/Models
    testsupport::CapturingLog log;
};

}  // namespace ctctest
