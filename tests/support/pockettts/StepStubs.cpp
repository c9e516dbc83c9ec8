#include "support/pockettts/StepStubs.h"

#include "support/pockettts/TinyPack.h"

namespace testsupport::pockettts {

namespace ml = platform::ml;

namespace {

const std::vector<std::size_t> cacheShape{2, 1, 512, 16, 64};

void addLayers(ml::ModelDescription& description, std::size_t layers) {
    for (std::size_t i = 0; i < layers; ++i) {
        description.inputs.push_back(arrayFeature("cache" + std::to_string(i), cacheShape));
        description.inputs.push_back(arrayFeature("position" + std::to_string(i), {1}));
    }
    for (std::size_t i = layers; i-- > 0;) {
        description.outputs.push_back(arrayFeature(positionOutputName(i), {1}));
        description.outputs.push_back(arrayFeature(cacheOutputName(i), cacheShape));
    }
}

}  // namespace

ml::FeatureDescription arrayFeature(const std::string& name, const std::vector<std::size_t>& shape, ml::MultiArrayDataType type,
                                    bool optional) {
    ml::MultiArrayConstraint constraint;
    constraint.dataType = type;
    constraint.shape.assign(shape.begin(), shape.end());
    return {name, ml::FeatureType::multiArray, optional, constraint};
}

ml::ModelDescription condStepDescription(std::size_t layers) {
    ml::ModelDescription description;
    description.inputs.push_back(arrayFeature("conditioning", {1, 1, 1024}));
    addLayers(description, layers);
    return description;
}

ml::ModelDescription flowLmStepDescription(std::size_t layers) {
    ml::ModelDescription description;
    description.inputs.push_back(arrayFeature("sequence", {1, 1, 32}));
    description.inputs.push_back(arrayFeature("bos_emb", {32}));
    description.outputs.push_back(arrayFeature(transformerOutputName, {1, 1, 1024}));
    description.outputs.push_back(arrayFeature(eosOutputName, {1, 1, 1}));
    addLayers(description, layers);
    return description;
}

ml::ModelDescription flowDecoderDescription() {
    ml::ModelDescription description;
    description.inputs = {arrayFeature("transformer_out", {1, 1024}), arrayFeature("latent", {1, 32}), arrayFeature("s", {1, 1}),
                          arrayFeature("t", {1, 1})};
    description.outputs = {arrayFeature(velocityOutputName, {1, 32})};
    return description;
}

Arrays passThroughStep(const Arrays& inputs, std::size_t layers) {
    Arrays outputs;
    for (std::size_t i = 0; i < layers; ++i) {
        outputs.emplace(cacheOutputName(i), inputs.at("cache" + std::to_string(i)));
        ml::MultiArray position({1}, ml::MultiArrayDataType::float32);
        position.setValue(0, inputs.at("position" + std::to_string(i)).value(0) + 1);
        outputs.emplace(positionOutputName(i), position);
    }
    return outputs;
}

StubModel::StubModel(ml::ModelDescription description, Answer answer) : record_(std::make_shared<Record>()) {
    for (auto& output : description.outputs) {
        output.isOptional = true;
        output.multiArrayConstraint.reset();
    }
    model_ = std::make_shared<ml::FunctionModel>(
        std::move(description), [record = record_, answer = std::move(answer)](const ml::FeatureProvider& input, ml::ModelState*) {
            Arrays inputs;
            for (const auto& name : input.featureNames()) inputs.emplace(name, input.multiArray(name));
            std::size_t call = 0;
            {
                std::lock_guard lock(record->mutex);
                call = record->calls.size();
                record->calls.push_back(inputs);
            }
            std::map<std::string, ml::FeatureValue> outputs;
            for (auto& [name, array] : answer(inputs, call)) outputs.emplace(name, array);
            return ml::DictionaryFeatureProvider(std::move(outputs));
        });
}

std::vector<Arrays> StubModel::calls() const {
    std::lock_guard lock(record_->mutex);
    return record_->calls;
}

std::size_t StubModel::callCount() const {
    std::lock_guard lock(record_->mutex);
    return record_->calls.size();
}

}  // namespace testsupport::pockettts
