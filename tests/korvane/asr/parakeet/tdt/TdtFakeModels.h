#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/tdt/AsrModelVersion.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "platform/ml/FunctionModel.h"
#include "platform/ml/ModelDescription.h"
#include "platform/ml/MultiArray.h"

// Scripted stand-ins for the transducer's models: they count their calls and record what they saw.
namespace tdttest {

constexpr int blank = 8192;

platform::ml::FeatureDescription arrayFeature(std::string name, platform::ml::MultiArrayDataType type,
                                              std::vector<std::optional<std::size_t>> shape, bool optional = false);

// The prediction network: "decoder" [1, 640, 1] holds the fed token in element 0 and the number of
// runs on this state (h_in + 1) in element 1; h_out = h_in + 1, c_out = c_in + token.
struct FakePredictionNetwork {
    std::shared_ptr<platform::ml::FunctionModel> model;
    std::shared_ptr<std::vector<int>> fed = std::make_shared<std::vector<int>>();  // every token, in order
};
FakePredictionNetwork makePredictionNetwork(int layers = 2);

struct JointReply {
    int token = blank;
    float probability = 1;
    int durationBin = 1;
    std::optional<std::vector<int>> topKIds;
    std::optional<std::vector<float>> topKLogits;
};

// Replies by frame: each frame pops its queued replies one per call, then answers `idle`.
class FrameScript {
public:
    explicit FrameScript(JointReply idle = {}) : idle_(std::move(idle)) {}
    FrameScript& at(int frame, JointReply reply) {
        queued_[frame].push_back(std::move(reply));
        return *this;
    }
    JointReply operator()(int frame);

private:
    JointReply idle_;
    std::map<int, std::deque<JointReply>> queued_;
};

// A joint network whose encoder step of width `hiddenSize` carries the frame index in its first
// feature (see frameIndexEncoderOutput); it answers what the script says for that frame. With
// `withTopK` it also declares the optional outputs "top_k_ids" and "top_k_logits".
struct FakeJoint {
    std::shared_ptr<platform::ml::FunctionModel> model;
    std::shared_ptr<std::vector<int>> frames = std::make_shared<std::vector<int>>();  // frame of every call
};
FakeJoint makeJoint(int hiddenSize, std::function<JointReply(int frame)> script, bool withTopK = false);

// Preprocessor and, unless fused, encoder. The preprocessor takes "audio_signal" [1, ?] and
// "audio_length" [1] and records what it saw; the encoder output ("encoder" from
// frameIndexEncoderOutput with hidden first, "encoder_length") comes from the preprocessor when
// fused, otherwise from the encoder, which takes `encoderInputs` (the preprocessor gives "mel"
// and "mel_length") and records them.
struct FrontEndOptions {
    int hidden = 1024;
    int frames = 188;
    bool fused = false;
    std::vector<std::string> encoderInputs{"mel", "mel_length"};
    std::string omittedOutput;  // left out of the encoder output
};
struct FakeFrontEnd {
    struct Seen {
        std::size_t samples;
        int audioLength;
    };
    std::shared_ptr<platform::ml::FunctionModel> preprocessor;
    std::shared_ptr<platform::ml::FunctionModel> encoder;  // null when fused
    std::shared_ptr<std::vector<Seen>> seen = std::make_shared<std::vector<Seen>>();
    std::shared_ptr<std::vector<std::map<std::string, platform::ml::MultiArray>>> encoderInputs =
        std::make_shared<std::vector<std::map<std::string, platform::ml::MultiArray>>>();
    platform::ml::MultiArray mel{{1, 4}, platform::ml::MultiArrayDataType::float32};  // the preprocessor's "mel"
};
FakeFrontEnd makeFrontEnd(FrontEndOptions options = {});

// A model set of one version over the fakes above (fused, and 512 wide, for tdtCtc110m), with the
// vocabulary {2: "▁при", 3: "▁hi"}; the joint answers what `script` says for each frame.
struct FakeModelSet {
    korvane::AsrModels models;
    FakeFrontEnd frontEnd;
    FakePredictionNetwork network;
    FakeJoint joint;
};
FakeModelSet makeModelSet(korvane::AsrModelVersion version, FrontEndOptions options, std::function<JointReply(int frame)> script);

// Encoder output [1, frames, hidden] (or [1, hidden, frames]) whose frame t holds t, t + 0.5, t + 1, ...
platform::ml::MultiArray frameIndexEncoderOutput(int frames, int hidden, bool hiddenFirst = false);

}  // namespace tdttest
