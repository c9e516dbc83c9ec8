#include "platform/ml/FunctionModel.h"

#include "platform/ml/ModelError.h"

namespace platform::ml {

void FunctionModel::evaluate(const FeatureProvider& provider, const std::vector<std::optional<MultiArray>>&, ModelState* state,
                             Outputs& outputs) const {
    // The function has read every input once it returns, so writing backings afterwards is safe.
    DictionaryFeatureProvider result = function_(provider, state);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto& name = description().outputs[i].name;
        auto value = result.featureValue(name);
        if (!value) {
            outputs[i].reset();
            continue;
        }
        if (!outputs[i]) {
            outputs[i] = std::move(value);
            continue;
        }
        auto backing = outputs[i]->multiArrayValue();
        auto produced = value->multiArrayValue();
        if (!produced) throw ModelError::invalidOutput("\"" + name + "\" is not a multi-array and cannot fill a backing");
        if (produced->shape() != backing->shape()) {
            throw ModelError::invalidOutput("the backing of \"" + name + "\" does not have the output's shape");
        }
        copyElements(*produced, *backing);
    }
}

}  // namespace platform::ml
