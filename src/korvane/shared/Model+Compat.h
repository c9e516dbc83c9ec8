#pragma once

#include "platform/ml/Model.h"

namespace korvane {

// A prediction with the platform's errors passed through unchanged.
inline platform::ml::DictionaryFeatureProvider compatPrediction(const platform::ml::Model& model, const platform::ml::FeatureProvider& input,
                                                                const platform::ml::PredictionOptions& options) {
    return model.predict(input, options);
}

}  // namespace korvane
