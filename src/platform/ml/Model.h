#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/ModelConfiguration.h"
#include "platform/ml/ModelDescription.h"
#include "platform/ml/ModelState.h"
#include "platform/ml/PredictionOptions.h"

namespace platform::ml {

// A loaded model. Predictions check their inputs against the description, honour output
// backings (every input is read before a backing is written, so a backing may be an input) and
// may run on several threads at once: all scratch memory belongs to one call.
class Model {
public:
    virtual ~Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Loads a compiled bundle (a "<Name>.mlmodelc" folder). Throws ModelError.
    static std::shared_ptr<Model> load(const std::filesystem::path& folder, const ModelConfiguration& configuration = {});

    const ModelDescription& description() const { return description_; }
    const ModelConfiguration& configuration() const { return configuration_; }

    DictionaryFeatureProvider predict(const FeatureProvider& input, const PredictionOptions& options = {}) const;
    // For models with states: reads and updates `state` (which this model must have made).
    DictionaryFeatureProvider predict(const FeatureProvider& input, ModelState& state, const PredictionOptions& options = {}) const;
    // One prediction per input, in order. Output backings cannot serve a batch.
    std::vector<DictionaryFeatureProvider> predictBatch(const std::vector<std::reference_wrapper<const FeatureProvider>>& inputs,
                                                        const PredictionOptions& options = {}) const;
    // Fresh, zeroed buffers for every state the description lists.
    std::shared_ptr<ModelState> makeState() const;

protected:
    Model(ModelDescription description, ModelConfiguration configuration)
        : description_(std::move(description)), configuration_(configuration) {}

    // One output per description().outputs entry. On entry an output holds its backing when
    // the caller gave one; the backend writes through it (after reading every input) or leaves
    // it empty; an output without a backing receives a new value, or none when it is optional.
    using Outputs = std::vector<std::optional<FeatureValue>>;
    // `inputs` are the checked input arrays, in the order of description().inputs (for
    // multi-array inputs; other feature types are read from `provider`).
    virtual void evaluate(const FeatureProvider& provider, const std::vector<std::optional<MultiArray>>& inputs, ModelState* state,
                          Outputs& outputs) const = 0;

private:
    DictionaryFeatureProvider run(const FeatureProvider& input, ModelState* state, const PredictionOptions& options) const;

    ModelDescription description_;
    ModelConfiguration configuration_;
};

// Checks and compiles an uncompiled "<Name>.mlpackage" folder into a complete "<Name>.mlmodelc"
// folder in a new temporary folder and returns its path; the caller moves it into place.
std::filesystem::path compileModel(const std::filesystem::path& packageFolder);

}  // namespace platform::ml
