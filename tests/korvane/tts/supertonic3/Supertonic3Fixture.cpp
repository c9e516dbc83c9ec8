#include "Supertonic3Fixture.h"

#include <fstream>

#include "korvane/ModelNames.h"
#include "korvane/tts/supertonic3/Supertonic3Config.h"
#include "support/ml/TinyBundle.h"

namespace supertonic3tests {

namespace fs = std::filesystem;
namespace ml = platform::ml;
using korvane::Supertonic3ModelStore;

namespace {

ml::FeatureDescription input(const std::string& name, ml::MultiArrayDataType type, std::vector<std::optional<std::size_t>> shape) {
    return {name, ml::FeatureType::multiArray, false, ml::MultiArrayConstraint{type, std::move(shape), {}, {}}};
}

ml::FeatureDescription flexible(const std::string& name, std::size_t rank) {
    return input(name, ml::MultiArrayDataType::float32, std::vector<std::optional<std::size_t>>(rank, std::nullopt));
}

ml::FeatureDescription output(const std::string& name) {
    return {name, ml::FeatureType::multiArray, true, std::nullopt};
}

const auto f32 = ml::MultiArrayDataType::float32;

}  // namespace

korvane::Supertonic3VoiceStyle realShapedStyle() {
    korvane::Supertonic3VoiceStyle style{"voice", std::vector<float>(50 * 256), {1, 50, 256}, std::vector<float>(8 * 16, 0.5f), {1, 8, 16}};
    for (std::size_t i = 0; i < style.ttlValues.size(); ++i) style.ttlValues[i] = static_cast<float>(i);
    return style;
}

std::vector<std::int64_t> identityIndexer() {
    std::vector<std::int64_t> table(0x3000);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::int64_t>(i);
    return table;
}

korvane::Supertonic3LatentSampler::UniformSource cycling(std::vector<float> values) {
    auto next = std::make_shared<std::size_t>(0);
    return [values = std::move(values), next] { return values[(*next)++ % values.size()]; };
}

Supertonic3ModelStore::Model FakeStages::model(const std::string& fileName) const {
    namespace names = korvane::ModelNames::Supertonic3;
    const auto textIds = input("text_ids", ml::MultiArrayDataType::int32, {1, 128});
    const auto textMask = input("text_mask", f32, {1, 1, 128});
    const auto answer = [this](const std::string& name, ml::MultiArray value) {
        std::map<std::string, ml::FeatureValue> outputs;
        if (!omitted.contains(name)) outputs.emplace(name, value);
        return ml::DictionaryFeatureProvider(std::move(outputs));
    };
    if (fileName == names::durationPredictorFile) {
        return std::make_shared<ml::FunctionModel>(
            ml::ModelDescription{{textIds, textMask, flexible("style_dp", 3)}, {output("duration")}, {}, {}},
            [this, answer](const ml::FeatureProvider& in, ml::ModelState*) {
                std::vector<double> values(durations.begin(), durations.end());
                {
                    std::lock_guard lock(mutex);
                    if (!durationsPerCall.empty()) {
                        const auto& own = durationsPerCall[calls.textIds.size() % durationsPerCall.size()];
                        values.assign(own.begin(), own.end());
                    }
                    calls.textIds.push_back(testsupport::elements(in.multiArray("text_ids")));
                }
                return answer("duration", testsupport::makeArray({values.size()}, values));
            });
    }
    if (fileName == names::textEncoderFile) {
        return std::make_shared<ml::FunctionModel>(
            ml::ModelDescription{{textIds, textMask, flexible("style_ttl", 3)}, {output("text_emb")}, {}, {}},
            [this, answer](const ml::FeatureProvider& in, ml::ModelState*) {
                const auto shape = in.multiArray("style_ttl").shape();
                {
                    std::lock_guard lock(mutex);
                    calls.styleTtlShape.assign(shape.begin(), shape.end());
                }
                return answer("text_emb", in.multiArray("text_mask"));
            });
    }
    if (fileName == names::vectorEstimatorFile) {
        return std::make_shared<ml::FunctionModel>(
            ml::ModelDescription{{flexible("noisy_latent", 3), flexible("text_emb", 3), flexible("style_ttl", 3),
                                  flexible("latent_mask", 3), textMask, input("current_step", f32, {1}), input("total_step", f32, {1})},
                                 {output("denoised_latent")},
                                 {},
                                 {}},
            [this, answer](const ml::FeatureProvider& in, ml::ModelState*) {
                const auto noisy = in.multiArray("noisy_latent");
                auto values = testsupport::elements(noisy);
                {
                    std::lock_guard lock(mutex);
                    if (calls.steps.empty()) {
                        calls.firstNoisy = values;
                        calls.latentMask = testsupport::elements(in.multiArray("latent_mask"));
                    }
                    calls.steps.emplace_back(in.multiArray("current_step").value(0), in.multiArray("total_step").value(0));
                    calls.latents.push_back(noisy.shape());
                }
                for (double& value : values) value += 1;
                auto shape = noisy.shape();
                shape[2] += denoisedExtraFrames;
                values.resize(shape[0] * shape[1] * shape[2], 0.0);
                return answer("denoised_latent", testsupport::makeArray(shape, values, denoisedType));
            });
    }
    return std::make_shared<ml::FunctionModel>(ml::ModelDescription{{flexible("latent", 3)}, {output("wav")}, {}, {}},
                                               [this, answer](const ml::FeatureProvider& in, ml::ModelState*) {
                                                   const auto latent = in.multiArray("latent");
                                                   {
                                                       std::lock_guard lock(mutex);
                                                       calls.vocoderLatent = testsupport::elements(latent);
                                                   }
                                                   std::vector<double> wav(wavLength(latent.shape()[2]));
                                                   for (std::size_t i = 0; i < wav.size(); ++i) wav[i] = static_cast<double>(i + 1);
                                                   return answer("wav", testsupport::makeArray({1, wav.size()}, wav));
                                               });
}

Supertonic3ModelStore::Dependencies FakeStages::dependencies(const std::optional<fs::path>& folder) const {
    Supertonic3ModelStore::Dependencies dependencies;
    if (folder) dependencies.ensureModels = [folder](const std::optional<fs::path>&, std::stop_token) { return *folder; };
    dependencies.loadModel = [this](const fs::path& bundle, const ml::ModelConfiguration&) {
        {
            std::lock_guard lock(mutex);
            ++calls.loads;
        }
        return model(bundle.filename().string());
    };
    return dependencies;
}

void writeRepository(const fs::path& folder, const std::string& indexerJson, const std::string* ttsJson) {
    namespace names = korvane::ModelNames::Supertonic3;
    for (auto bundle : {names::textEncoderFile, names::durationPredictorFile, names::vectorEstimatorFile, names::vocoderFile})
        fs::create_directories(folder / bundle);
    std::ofstream(folder / names::unicodeIndexerFile) << indexerJson;
    std::ofstream(folder / names::configFile) << (ttsJson ? *ttsJson : korvane::Supertonic3Config::defaults().encode());
}

}  // namespace supertonic3tests
