#pragma once

#include <functional>

#include "platform/ml/Model.h"

namespace platform::ml {

// A model whose predictions are a C++ function, for tests that script outputs or count calls.
// Inputs are checked against the declared description before the function runs, and its
// result is checked against the outputs (absent optional outputs are allowed).
class FunctionModel : public Model {
public:
    using Function = std::function<DictionaryFeatureProvider(const FeatureProvider& input, ModelState* state)>;

    FunctionModel(ModelDescription description, Function function, ModelConfiguration configuration = {})
        : Model(std::move(description), configuration), function_(std::move(function)) {}

protected:
    void evaluate(const FeatureProvider& provider, const std::vector<std::optional<MultiArray>>& inputs, ModelState* state,
                  Outputs& outputs) const override;

private:
    Function function_;
};

}  // namespace platform::ml
