#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ml/FunctionModel.h"
#include "support/ml/TinyBundle.h"

namespace diarizertests {

// A model that records every input it was given and answers with fixed outputs.
struct RecordingModel {
    using Inputs = std::map<std::string, std::vector<double>>;

    RecordingModel(std::vector<std::pair<std::string, std::vector<std::size_t>>> inputs,
                   std::map<std::string, platform::ml::MultiArray> outputs) {
        using namespace platform::ml;
        ModelDescription description;
        for (auto& [name, shape] : inputs) {
            description.inputs.push_back({name, FeatureType::multiArray, false,
                                          MultiArrayConstraint{MultiArrayDataType::float32, {shape.begin(), shape.end()}, {}, {}}});
        }
        for (auto& [name, array] : outputs) {
            description.outputs.push_back({name, FeatureType::multiArray, false,
                                           MultiArrayConstraint{array.dataType(), {array.shape().begin(), array.shape().end()}, {}, {}}});
        }
        model =
            std::make_shared<FunctionModel>(std::move(description), [calls = calls, outputs](const FeatureProvider& input, ModelState*) {
                Inputs seen;
                for (const auto& name : input.featureNames()) seen[name] = testsupport::elements(input.multiArray(name));
                calls->push_back(std::move(seen));
                return DictionaryFeatureProvider(std::map<std::string, FeatureValue>(outputs.begin(), outputs.end()));
            });
    }

    std::shared_ptr<std::vector<Inputs>> calls = std::make_shared<std::vector<Inputs>>();
    std::shared_ptr<platform::ml::Model> model;
};

}  // namespace diarizertests
