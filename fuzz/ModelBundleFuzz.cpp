// Links: platform_ml
//
// A compiled model bundle from outside: program text, metadata.json and the weights blob, loaded
// and then run once on inputs of an allowed shape (and again with its state, if it has one).
// Input: the program, then "\n===\n", metadata.json, "\n===\n", the blob (an empty part leaves
// that file out).
#include <algorithm>
#include <optional>

#include "FuzzSupport.h"
#include "platform/ml/Model.h"
#include "platform/ml/ModelError.h"
#include "platform/sys/Error.h"

namespace {

using platform::ml::MultiArray;
using platform::ml::MultiArrayConstraint;

// Predictions should stay quick: larger inputs are not tried.
constexpr std::size_t maximumInputElements = 1 << 16;

// A shape the description accepts: the first enumerated shape, else each flexible dimension at
// the lowest size its range allows (at least 1 when it may).
std::optional<MultiArray::Shape> allowedShape(const MultiArrayConstraint& constraint) {
    if (!constraint.enumeratedShapes.empty()) return constraint.enumeratedShapes.front();
    MultiArray::Shape shape;
    for (std::size_t i = 0; i < constraint.shape.size(); ++i) {
        if (constraint.shape[i]) {
            shape.push_back(*constraint.shape[i]);
            continue;
        }
        std::size_t size = 1;
        if (i < constraint.shapeRanges.size()) {
            const auto& range = constraint.shapeRanges[i];
            size = std::max<std::size_t>(range.lowerBound, 1);
            if (range.upperBound && size > *range.upperBound) size = range.lowerBound;
        }
        shape.push_back(size);
    }
    return shape;
}

std::optional<platform::ml::DictionaryFeatureProvider> inputsFor(const platform::ml::ModelDescription& description) {
    std::map<std::string, platform::ml::FeatureValue> values;
    for (const auto& input : description.inputs) {
        if (!input.multiArrayConstraint) return std::nullopt;
        auto shape = allowedShape(*input.multiArrayConstraint);
        std::size_t elements = 1;
        for (std::size_t size : *shape) {
            if (size != 0 && elements > maximumInputElements / size) return std::nullopt;
            elements *= size;
        }
        if (elements > maximumInputElements) return std::nullopt;
        MultiArray array(*shape, input.multiArrayConstraint->dataType);
        for (std::size_t i = 0; i < array.count(); ++i) array.setValue(i, static_cast<double>(i % 7) - 3);
        values.emplace(input.name, array);
    }
    return platform::ml::DictionaryFeatureProvider(std::move(values));
}

void requireEveryOutput(const platform::ml::Model& model, const platform::ml::DictionaryFeatureProvider& result) {
    for (const auto& output : model.description().outputs) {
        if (!output.isOptional) FUZZ_CHECK(result.featureValue(output.name).has_value());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::sections(fuzzsupport::text(data, size), "\n===\n", 3);
    const auto folder = fuzzsupport::freshFolder("bundles") / "Model.mlmodelc";
    fuzzsupport::writeFile(folder / "coremldata.bin", "fuzz");
    fuzzsupport::writeFile(folder / "model.mil", parts[0]);
    if (!parts[1].empty()) fuzzsupport::writeFile(folder / "metadata.json", parts[1]);
    if (!parts[2].empty()) fuzzsupport::writeFile(folder / "weights" / "weight.bin", parts[2]);
    try {
        auto model = platform::ml::Model::load(folder);
        auto inputs = inputsFor(model->description());
        if (!inputs) return 0;
        if (model->description().states.empty()) {
            requireEveryOutput(*model, model->predict(*inputs));
        } else {
            auto state = model->makeState();
            requireEveryOutput(*model, model->predict(*inputs, *state));
            requireEveryOutput(*model, model->predict(*inputs, *state));
        }
    } catch (const platform::Error& error) {
        // A typed error is the expected answer to a damaged bundle.
        fuzzsupport::expected(error);
    }
    return 0;
}
