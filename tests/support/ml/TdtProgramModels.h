#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A v3 model set of tiny programs whose behaviour is coded in the audio, so a whole transcription
// runs through the interpreter from files on disk with a known outcome.
//
// The preprocessor cuts the 240000-sample window into 188 frames of 1280 samples (the last one
// padded) and passes the first 1024 samples of each on as its mel frames; the encoder transposes
// them into [1, 1024, 188]. So samples 0...3 of encoder frame t reach the joint as its first four
// features: a token id, its probability, its duration class and its turn. The prediction network
// counts its runs on the state (h_out = h_in + 1) and reports the count beside the token it was
// fed; the joint answers the coded token when the count equals the turn and the blank otherwise,
// with the coded probability and duration class either way. The k-th coded token therefore has
// turn k: it is due after the priming run and the k - 1 tokens before it.
namespace tdttest {

struct CodedToken {
    int frame = 0;
    int token = 0;
    float probability = 1;
    int durationBin = 1;
};

// Writes Preprocessor, Encoder, Decoder and JointDecisionv3 bundles and the vocabulary into the
// v3 folder under `root` ("parakeet-tdt-0.6b-v3") and returns that folder. With `anyTurn` the
// joint answers a coded token whatever the turn, unless the prediction network was last fed that
// very token, so overlapping windows that each start from a fresh state decode the same tokens
// (neighbouring coded tokens must then differ, and only one of the last two frames may hold one:
// the flush after the last window returns to both).
std::filesystem::path writeCodedModelSet(const std::filesystem::path& root, const std::map<int, std::string>& vocabulary,
                                         bool anyTurn = false);

// `sampleCount` samples of silence with the tokens coded into their frames, turns in list order;
// every other frame is a blank of duration class `blankDurationBin`.
std::vector<float> codedRecording(const std::vector<CodedToken>& tokens, std::size_t sampleCount, int blankDurationBin = 1);

}  // namespace tdttest
