#include "TdtFakeModels.h"

#include "platform/ml/DictionaryFeatureProvider.h"

namespace tdttest {

using platform::ml::DictionaryFeatureProvider;
using platform::ml::FeatureValue;
using platform::ml::MultiArray;
using Type = platform::ml::MultiArrayDataType;

platform::ml::FeatureDescription arrayFeature(std::string name, Type type, std::vector<std::optional<std::size_t>> shape, bool optional) {
    platform::ml::FeatureDescription d;
    d.name = std::move(name);
    d.isOptional = optional;
    d.multiArrayConstraint.emplace();
    d.multiArrayConstraint->dataType = type;
    d.multiArrayConstraint->shape = std::move(shape);
    return d;
}

FakePredictionNetwork makePredictionNetwork(int layers) {
    const auto l = static_cast<std::size_t>(layers);
    platform::ml::ModelDescription description;
    description.inputs = {arrayFeature("targets", Type::int32, {1, 1}), arrayFeature("target_length", Type::int32, {1}),
                          arrayFeature("h_in", Type::float32, {l, 1, 640}), arrayFeature("c_in", Type::float32, {l, 1, 640})};
    description.outputs = {arrayFeature("decoder", Type::float32, {1, 640, 1}), arrayFeature("h_out", Type::float32, {l, 1, 640}),
                           arrayFeature("c_out", Type::float32, {l, 1, 640})};
    FakePredictionNetwork network;
    network.model = std::make_shared<platform::ml::FunctionModel>(
        description, [fed = network.fed, l](const platform::ml::FeatureProvider& input, platform::ml::ModelState*) {
            const int token = static_cast<int>(input.multiArray("targets")[0]);
            fed->push_back(token);
            const MultiArray h = input.multiArray("h_in"), c = input.multiArray("c_in");
            MultiArray decoder({1, 640, 1}, Type::float32), hOut({l, 1, 640}, Type::float32), cOut({l, 1, 640}, Type::float32);
            float* hNew = hOut.data<float>();
            float* cNew = cOut.data<float>();
            const float* hOld = h.isContiguous() ? h.data<const float>() : nullptr;
            const float* cOld = c.isContiguous() ? c.data<const float>() : nullptr;
            for (std::size_t i = 0; i < hOut.count(); ++i) {
                hNew[i] = (hOld ? hOld[i] : static_cast<float>(h[i])) + 1;
                cNew[i] = (cOld ? cOld[i] : static_cast<float>(c[i])) + static_cast<float>(token);
            }
            decoder.data<float>()[0] = static_cast<float>(token);
            decoder.data<float>()[1] = hNew[0];
            return DictionaryFeatureProvider({{"decoder", decoder}, {"h_out", hOut}, {"c_out", cOut}});
        });
    return network;
}

JointReply FrameScript::operator()(int frame) {
    auto it = queued_.find(frame);
    if (it == queued_.end() || it->second.empty()) return idle_;
    auto& queue = it->second;
    const JointReply reply = queue.front();
    queue.pop_front();
    return reply;
}

FakeJoint makeJoint(int hiddenSize, std::function<JointReply(int frame)> script, bool withTopK) {
    platform::ml::ModelDescription description;
    description.inputs = {arrayFeature("encoder_step", Type::float32, {1, static_cast<std::size_t>(hiddenSize), 1}),
                          arrayFeature("decoder_step", Type::float32, {1, 640, 1})};
    description.outputs = {arrayFeature("token_id", Type::int32, {1, 1, 1}), arrayFeature("token_prob", Type::float32, {1, 1, 1}),
                           arrayFeature("duration", Type::int32, {1, 1, 1})};
    if (withTopK) {
        description.outputs.push_back(arrayFeature("top_k_ids", Type::int32, {std::nullopt}, true));
        description.outputs.push_back(arrayFeature("top_k_logits", Type::float32, {std::nullopt}, true));
    }
    FakeJoint joint;
    joint.model = std::make_shared<platform::ml::FunctionModel>(
        description, [frames = joint.frames, script = std::move(script)](const platform::ml::FeatureProvider& input, platform::ml::ModelState*) {
            const int frame = static_cast<int>(input.multiArray("encoder_step")[0]);
            frames->push_back(frame);
            const JointReply reply = script(frame);
            MultiArray token({1, 1, 1}, Type::int32), probability({1, 1, 1}, Type::float32), duration({1, 1, 1}, Type::int32);
            token.setValue(0, reply.token);
            probability.data<float>()[0] = reply.probability;
            duration.setValue(0, reply.durationBin);
            std::map<std::string, FeatureValue> outputs{{"token_id", token}, {"token_prob", probability}, {"duration", duration}};
            const auto list = [&](const char* name, const auto& values, Type type) {
                if (!values) return;
                MultiArray array({values->size()}, type);
                for (std::size_t i = 0; i < values->size(); ++i) array.setValue(i, (*values)[i]);
                outputs.emplace(name, array);
            };
            list("top_k_ids", reply.topKIds, Type::int32);
            list("top_k_logits", reply.topKLogits, Type::float32);
            return DictionaryFeatureProvider(std::move(outputs));
        });
    return joint;
}

FakeFrontEnd makeFrontEnd(FrontEndOptions options) {
    FakeFrontEnd frontEnd;
    const MultiArray encoded = frameIndexEncoderOutput(options.frames, options.hidden, true);
    MultiArray encodedLength({1}, Type::int32);
    encodedLength.setValue(0, options.frames);
    const auto encoderOutputs = [=] {
        std::map<std::string, FeatureValue> outputs{{"encoder", encoded}, {"encoder_length", encodedLength}};
        outputs.erase(options.omittedOutput);
        return DictionaryFeatureProvider(std::move(outputs));
    };
    const std::vector<platform::ml::FeatureDescription> encoderDescriptions{
        arrayFeature("encoder", Type::float32, {1, static_cast<std::size_t>(options.hidden), static_cast<std::size_t>(options.frames)}, true),
        arrayFeature("encoder_length", Type::int32, {1}, true)};

    platform::ml::ModelDescription preprocessor;
    preprocessor.inputs = {arrayFeature("audio_signal", Type::float32, {1, std::nullopt}), arrayFeature("audio_length", Type::int32, {1})};
    preprocessor.outputs = options.fused ? encoderDescriptions
                                         : std::vector{arrayFeature("mel", Type::float32, {1, 4}), arrayFeature("mel_length", Type::int32, {1})};
    frontEnd.preprocessor = std::make_shared<platform::ml::FunctionModel>(
        preprocessor, [=, seen = frontEnd.seen, mel = frontEnd.mel](const platform::ml::FeatureProvider& input, platform::ml::ModelState*) {
            seen->push_back({input.multiArray("audio_signal").shape()[1], static_cast<int>(input.multiArray("audio_length")[0])});
            if (options.fused) return encoderOutputs();
            return DictionaryFeatureProvider({{"mel", mel}, {"mel_length", MultiArray({1}, Type::int32)}});
        });
    if (options.fused) return frontEnd;

    platform::ml::ModelDescription encoder;
    for (const auto& name : options.encoderInputs) {
        platform::ml::FeatureDescription unconstrained;
        unconstrained.name = name;
        encoder.inputs.push_back(unconstrained);
    }
    encoder.outputs = encoderDescriptions;
    frontEnd.encoder = std::make_shared<platform::ml::FunctionModel>(
        encoder, [=, received = frontEnd.encoderInputs](const platform::ml::FeatureProvider& input, platform::ml::ModelState*) {
            std::map<std::string, MultiArray> arrays;
            for (const auto& name : options.encoderInputs) arrays.emplace(name, input.multiArray(name));
            received->push_back(std::move(arrays));
            return encoderOutputs();
        });
    return frontEnd;
}

FakeModelSet makeModelSet(korvane::AsrModelVersion version, FrontEndOptions options, std::function<JointReply(int frame)> script) {
    const bool small = version == korvane::AsrModelVersion::tdtCtc110m;
    options.hidden = small ? 512 : 1024;
    options.fused = options.fused || small;
    FakeModelSet set;
    set.frontEnd = makeFrontEnd(options);
    set.network = makePredictionNetwork(korvane::decoderLayers(version));
    set.joint = makeJoint(options.hidden, std::move(script), true);
    set.models.preprocessor = set.frontEnd.preprocessor;
    set.models.encoder = set.frontEnd.encoder;
    set.models.decoder = set.network.model;
    set.models.joint = set.joint.model;
    set.models.vocabulary = {{2, "\u2581\u043f\u0440\u0438"}, {3, "\u2581hi"}};
    set.models.version = version;
    return set;
}

MultiArray frameIndexEncoderOutput(int frames, int hidden, bool hiddenFirst) {
    const auto f = static_cast<std::size_t>(frames), h = static_cast<std::size_t>(hidden);
    MultiArray output(hiddenFirst ? MultiArray::Shape{1, h, f} : MultiArray::Shape{1, f, h}, Type::float32);
    float* data = output.data<float>();
    for (std::size_t t = 0; t < f; ++t) {
        for (std::size_t k = 0; k < h; ++k) data[hiddenFirst ? k * f + t : t * h + k] = static_cast<float>(t) + 0.5f * static_cast<float>(k);
    }
    return output;
}

}  // namespace tdttest
