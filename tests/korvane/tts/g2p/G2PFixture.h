#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ml/FunctionModel.h"
#include "platform/ml/ModelConfiguration.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/TinyBundle.h"

namespace g2ptests {

// A home folder of the test's own (the models are read below it), "CI" unset, captured log lines.
class G2PTest : public ::testing::Test {
protected:
    G2PTest() {
        environment.set("HOME", home.path().string());
        environment.unset("CI");
    }

    // Where both models read their files.
    std::filesystem::path folder() const { return home / ".cache/korvane/Models/kokoro"; }

    bool logged(const std::string& category, const std::string& message) const {
        const auto entries = log.entries();
        return std::any_of(entries.begin(), entries.end(), [&](const platform::log::OsLogEntry& entry) {
            return entry.subsystem == "com.korvane.tts" && entry.category == category && entry.message == message;
        });
    }

    testsupport::ScopedEnvironment environment;
    testsupport::TemporaryDirectory home;
    testsupport::CapturingLog log;
};

// A function model that records the inputs of every call and answers as its script says.
struct ScriptedModel {
    struct Recorded {
        platform::ml::MultiArray::Shape shape;
        std::vector<double> values;
    };
    using Call = std::map<std::string, Recorded>;
    // The outputs for the inputs of one call; may throw.
    using Script = std::function<std::map<std::string, platform::ml::FeatureValue>(const Call& inputs)>;
    struct Input {
        std::string name;
        platform::ml::MultiArrayDataType type;
        std::size_t rank;
    };

    ScriptedModel(const std::vector<Input>& inputs, const std::vector<std::string>& outputs, Script script) {
        using namespace platform::ml;
        ModelDescription description;
        for (const auto& input : inputs) {
            description.inputs.push_back({input.name, FeatureType::multiArray, false,
                                          MultiArrayConstraint{input.type, std::vector<std::optional<std::size_t>>(input.rank), {}, {}}});
        }
        for (const auto& output : outputs) description.outputs.push_back({output, FeatureType::multiArray, true, std::nullopt});
        model = std::make_shared<FunctionModel>(std::move(description),
                                                [calls = calls, script = std::move(script)](const FeatureProvider& input, ModelState*) {
                                                    Call call;
                                                    for (const auto& name : input.featureNames()) {
                                                        const auto array = input.multiArray(name);
                                                        call[name] = {array.shape(), testsupport::elements(array)};
                                                    }
                                                    calls->push_back(call);
                                                    return DictionaryFeatureProvider(script(call));
                                                });
    }

    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();
    std::shared_ptr<platform::ml::Model> model;
};

// Logits [1, n, size] of float32 that choose `token` in the last row.
inline platform::ml::MultiArray logitsChoosing(std::size_t n, std::size_t size, std::size_t token) {
    platform::ml::MultiArray logits({1, n, size}, platform::ml::MultiArrayDataType::float32);
    logits.setValue((n - 1) * size + token, 1.0);
    return logits;
}

// A loader handing out the two scripted models by bundle name (the bundles must exist on disk
// as folders) and keeping the configurations it was given.
struct ScriptedLoader {
    std::shared_ptr<platform::ml::Model> encoder;
    std::shared_ptr<platform::ml::Model> decoder;
    std::string encoderBundle;
    std::vector<platform::ml::ModelConfiguration> configurations;

    auto loader() {
        return [this](const std::filesystem::path& path, const platform::ml::ModelConfiguration& configuration) {
            configurations.push_back(configuration);
            return path.filename() == encoderBundle ? encoder : decoder;
        };
    }
};

// An encoder and a decoder as scripted models, handed out by a loader for the two bundles (which
// exist as empty folders). The encoder answers with `encoderAnswer`; the decoder's step with a
// prefix of n tokens answers with `decoderAnswer(n, tokens[n - 1])` (the last token once they run out).
class ScriptedPairTest : public G2PTest {
protected:
    using Outputs = std::map<std::string, platform::ml::FeatureValue>;

    struct Pair {
        std::string encoderBundle;
        std::string decoderBundle;
        std::vector<ScriptedModel::Input> encoderInputs;
        std::vector<ScriptedModel::Input> decoderInputs;
        // The encoder's output, answered by default with an array of this type and shape.
        std::string encoderOutput;
        platform::ml::MultiArrayDataType hiddenType;
        platform::ml::MultiArray::Shape hiddenShape;
        // The last dimension of the default logits.
        std::size_t logitsSize;
    };

    explicit ScriptedPairTest(const Pair& pair)
        : encoder(pair.encoderInputs, {pair.encoderOutput}, [this](const ScriptedModel::Call&) { return encoderAnswer(); }),
          decoder(pair.decoderInputs, {"logits"}, [this](const ScriptedModel::Call& inputs) {
              const std::size_t n = inputs.at("decoder_input_ids").shape[1];
              return decoderAnswer(n, tokens[std::min(n - 1, tokens.size() - 1)]);
          }) {
        std::filesystem::create_directories(folder() / pair.encoderBundle);
        std::filesystem::create_directories(folder() / pair.decoderBundle);
        loader.encoderBundle = pair.encoderBundle;
        loader.encoder = encoder.model;
        loader.decoder = decoder.model;
        encoderAnswer = [pair] { return Outputs{{pair.encoderOutput, platform::ml::MultiArray(pair.hiddenShape, pair.hiddenType)}}; };
        decoderAnswer = [size = pair.logitsSize](std::size_t n, std::size_t token) {
            return Outputs{{"logits", logitsChoosing(n, size, token)}};
        };
    }

    std::vector<std::size_t> tokens{0};
    std::function<Outputs()> encoderAnswer;
    std::function<Outputs(std::size_t n, std::size_t token)> decoderAnswer;
    ScriptedModel encoder;
    ScriptedModel decoder;
    ScriptedLoader loader;
};

}  // namespace g2ptests
