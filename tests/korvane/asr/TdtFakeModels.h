#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Encoder output [1, frames, hidden] (or [1, hidden, frames]) whose frame t holds t, t + 0.5, t + 1, ...
platform::ml::MultiArray frameIndexEncoderOutput(int frames, int hidden, bool hiddenFirst = false);

}  // namespace tdttest
