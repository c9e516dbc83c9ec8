#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ml/FunctionModel.h"

namespace testsupport {

// A model whose inputs are unchecked and whose outputs may be left out.
inline std::shared_ptr<platform::ml::FunctionModel> scriptedModel(const std::vector<std::string>& inputs,
                                                                  const std::vector<std::string>& outputs,
                                                                  platform::ml::FunctionModel::Function function) {
    platform::ml::ModelDescription description;
    for (const auto& name : inputs) description.inputs.push_back({name, platform::ml::FeatureType::multiArray, false, std::nullopt});
    for (const auto& name : outputs) description.outputs.push_back({name, platform::ml::FeatureType::multiArray, true, std::nullopt});
    return std::make_shared<platform::ml::FunctionModel>(description, std::move(function));
}

}  // namespace testsupport
