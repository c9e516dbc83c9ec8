#include "platform/ml/Model.h"

#include "platform/ml/ModelError.h"
#include "platform/ml/interpreter/ProgramModel.h"

namespace platform::ml {

namespace {

std::string shapeText(const MultiArray::Shape& shape) {
    std::string s = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
    return s + "]";
}

void checkArray(const FeatureDescription& description, const MultiArray& array, const char* role) {
    const auto& constraint = *description.multiArrayConstraint;
    if (array.dataType() != constraint.dataType) {
        throw ModelError::invalidInput(std::string(role) + " \"" + description.name + "\" has data type " + std::string(name(array.dataType())) +
                                       ", expected " + std::string(name(constraint.dataType)));
    }
    if (!constraint.allows(array.shape())) {
        throw ModelError::invalidInput(std::string(role) + " \"" + description.name + "\" has shape " + shapeText(array.shape()) +
                                       ", expected " + constraint.describe());
    }
}

}  // namespace

std::shared_ptr<Model> Model::load(const std::filesystem::path& folder, const ModelConfiguration& configuration) {
    return interpreter::ProgramModel::load(folder, configuration, interpreter::BundleForm::compiled);
}

DictionaryFeatureProvider Model::predict(const FeatureProvider& input, const PredictionOptions& options) const {
    return run(input, nullptr, options);
}

DictionaryFeatureProvider Model::predict(const FeatureProvider& input, ModelState& state, const PredictionOptions& options) const {
    return run(input, &state, options);
}

std::vector<DictionaryFeatureProvider> Model::predictBatch(const std::vector<std::reference_wrapper<const FeatureProvider>>& inputs,
                                                           const PredictionOptions& options) const {
    if (!options.outputBackings.empty()) throw ModelError::invalidOutput("output backings cannot serve a batch of predictions");
    std::vector<DictionaryFeatureProvider> results;
    results.reserve(inputs.size());
    for (const FeatureProvider& input : inputs) results.push_back(run(input, nullptr, options));
    return results;
}

std::shared_ptr<ModelState> Model::makeState() const {
    std::map<std::string, MultiArray> buffers;
    for (const auto& state : description_.states) {
        if (!state.multiArrayConstraint) throw ModelError::invalidState("state \"" + state.name + "\" has no array type");
        MultiArray::Shape shape;
        for (const auto& d : state.multiArrayConstraint->shape) {
            if (!d) throw ModelError::invalidState("state \"" + state.name + "\" has a flexible shape");
            shape.push_back(*d);
        }
        buffers.emplace(state.name, MultiArray(shape, state.multiArrayConstraint->dataType));
    }
    return std::make_shared<ModelState>(this, std::move(buffers));
}

DictionaryFeatureProvider Model::run(const FeatureProvider& input, ModelState* state, const PredictionOptions& options) const {
    if (state && state->owner() != this) throw ModelError::invalidState("the state was made by another model");
    if (!state && !description_.states.empty()) {
        throw ModelError::invalidState("the model keeps state between predictions; predict with a state from makeState()");
    }
    std::vector<std::optional<MultiArray>> arrays(description_.inputs.size());
    for (std::size_t i = 0; i < description_.inputs.size(); ++i) {
        const auto& d = description_.inputs[i];
        auto value = input.featureValue(d.name);
        if (!value) throw ModelError::invalidInput("missing input \"" + d.name + "\"");
        if (d.type == FeatureType::multiArray) {
            arrays[i] = value->multiArrayValue();
            if (!arrays[i]) throw ModelError::invalidInput("input \"" + d.name + "\" is not a multi-array");
            if (d.multiArrayConstraint) checkArray(d, *arrays[i], "input");
        } else if (value->type() != d.type) {
            throw ModelError::invalidInput("input \"" + d.name + "\" has the wrong feature type");
        }
    }
    Outputs outputs(description_.outputs.size());
    std::vector<bool> backed(outputs.size(), false);
    for (const auto& [outputName, backing] : options.outputBackings) {
        std::size_t i = 0;
        while (i < outputs.size() && description_.outputs[i].name != outputName) ++i;
        if (i == outputs.size()) throw ModelError::invalidOutput("a backing names \"" + outputName + "\", which is not an output");
        outputs[i] = FeatureValue(backing);
        backed[i] = true;
    }

    evaluate(input, arrays, state, outputs);

    std::map<std::string, FeatureValue> result;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto& d = description_.outputs[i];
        if (!outputs[i]) {
            if (!d.isOptional) throw ModelError::invalidOutput("the model produced no value for \"" + d.name + "\"");
            continue;
        }
        if (!backed[i]) {
            if (d.type == FeatureType::multiArray) {
                auto array = outputs[i]->multiArrayValue();
                if (!array) throw ModelError::invalidOutput("\"" + d.name + "\" is not a multi-array");
                if (d.multiArrayConstraint) {
                    try {
                        checkArray(d, *array, "output");
                    } catch (const ModelError& e) {
                        throw ModelError::invalidOutput(e.description().substr(e.description().find(": ") + 2));
                    }
                }
            } else if (outputs[i]->type() != d.type) {
                throw ModelError::invalidOutput("\"" + d.name + "\" has the wrong feature type");
            }
        }
        result.emplace(d.name, std::move(*outputs[i]));
    }
    return DictionaryFeatureProvider(std::move(result));
}

}  // namespace platform::ml
