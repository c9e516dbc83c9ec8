#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ml/FunctionModel.h"

// Scripted stand-ins for the PocketTTS step models: FunctionModels with the tiny pack's inputs
// and outputs (TinyPack.h) whose answers are C++, recording the inputs of every call.
//
//   StubModel cond(condStepDescription(6), [](const Arrays& in, std::size_t) { return passThroughStep(in, 6); });
//   prefillKVCache(voice, embeddings, bos, cond.model(), keys);
//   cond.calls()[0].at("conditioning")
namespace testsupport::pockettts {

using Arrays = std::map<std::string, platform::ml::MultiArray>;

// A multi-array feature of a fixed shape.
platform::ml::FeatureDescription arrayFeature(const std::string& name, const std::vector<std::size_t>& shape,
                                              platform::ml::MultiArrayDataType type = platform::ml::MultiArrayDataType::float32,
                                              bool optional = false);

// The tiny bundles' descriptions (for discovery, and for stubs).
platform::ml::ModelDescription condStepDescription(std::size_t layers);
platform::ml::ModelDescription flowLmStepDescription(std::size_t layers);
platform::ml::ModelDescription flowDecoderDescription();

// What the tiny step models do with the state: caches come back as the very input arrays,
// positions as new arrays holding the input plus 1.
Arrays passThroughStep(const Arrays& inputs, std::size_t layers);

// A FunctionModel of the description whose outputs are all optional and unconstrained, so that
// an answer may leave one out or return any array.
class StubModel {
public:
    using Answer = std::function<Arrays(const Arrays& inputs, std::size_t call)>;

    StubModel(platform::ml::ModelDescription description, Answer answer);

    const platform::ml::Model& model() const { return *model_; }
    std::shared_ptr<const platform::ml::Model> shared() const { return model_; }
    std::vector<Arrays> calls() const;
    std::size_t callCount() const;

private:
    struct Record {
        mutable std::mutex mutex;
        std::vector<Arrays> calls;
    };
    std::shared_ptr<Record> record_;
    std::shared_ptr<platform::ml::FunctionModel> model_;
};

}  // namespace testsupport::pockettts
