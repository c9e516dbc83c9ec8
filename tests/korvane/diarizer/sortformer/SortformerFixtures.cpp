#include "SortformerFixtures.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <numeric>

#include "korvane/diarizer/sortformer/SortformerFeatureLoader.h"
#include "korvane/shared/AudioMelSpectrogram.h"
#include "support/TemporaryDirectory.h"
#include "support/diarization/TwoVoices.h"
#include "support/diarization/VoiceSplit.h"
#include "support/ml/ProgramBuilder.h"

namespace sortformertest {

namespace ml = platform::ml;

namespace {

using testsupport::ints;
using testsupport::statement;
using testsupport::diarization::mean;
using testsupport::diarization::trainingPhrases;

constexpr std::size_t bands = 128, width = 512, chunkRows = 14, melRows = 112, subsampling = 8;

struct Weights {
    float speechLevel = 0;
    float speechSlope = 2;
    std::vector<float> voice;
    float voiceBias = 0;
};

// Speech is told from silence by the mean band level, halfway between digital silence and the
// median frame of the clips; the voices by a linear discriminant over the speech frames, scaled
// so that a typical frame is decided firmly.
Weights learntWeights() {
    std::vector<std::vector<float>> frames[2];
    for (int speaker = 0; speaker < 2; ++speaker) {
        for (const char* phrase : trainingPhrases) {
            for (auto& f : modelFrameMeans(testsupport::diarization::utterance(speaker, phrase))) frames[speaker].push_back(std::move(f));
        }
    }
    const float silence = mean(modelFrameMeans(std::vector<float>(16000, 0.0f)).at(3));
    std::vector<float> levels;
    for (const auto& group : frames) {
        for (const auto& f : group) levels.push_back(mean(f));
    }
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    Weights weights;
    weights.speechLevel = (silence + levels[levels.size() / 2]) / 2;

    std::vector<std::vector<float>> speech[2];
    for (int s = 0; s < 2; ++s) {
        for (const auto& f : frames[s]) {
            if (mean(f) > weights.speechLevel) speech[s].push_back(f);
        }
    }
    const auto split = testsupport::diarization::splitVoices(speech);
    weights.voice = split.voice;
    weights.voiceBias = split.bias;
    return weights;
}

const Weights& weights() {
    static const Weights learnt = learntWeights();
    return learnt;
}

// The valid rows of a [1, rows, 512] memory: slice_by_size with the length input as the size.
std::string validRows(const std::string& memory, const std::string& lengths) {
    return statement("tensor<int32, [3]>", memory + "_size",
                     "concat(values = (tensor<int32, [1]>([1]), " + lengths + ", tensor<int32, [1]>([512])), axis = int32(0))") +
           statement("tensor<fp32, [1, ?, 512]>", memory + "_rows",
                     "slice_by_size(x = " + memory + ", begin = " + ints({0, 0, 0}) + ", size = " + memory + "_size)");
}

}  // namespace

std::vector<std::vector<float>> modelFrameMeans(const std::vector<float>& samples) {
    auto features = korvane::SortformerFeatureLoader::makeMelSpectrogram()->computeFlatTransposed(samples);
    std::vector<std::vector<float>> means;
    for (std::size_t first = 0; first + subsampling <= static_cast<std::size_t>(features.melLength); first += subsampling) {
        std::vector<float> m(bands, 0.0f);
        for (std::size_t r = first; r < first + subsampling; ++r) {
            for (std::size_t j = 0; j < bands; ++j) m[j] += features.mel[r * bands + j] / subsampling;
        }
        means.push_back(std::move(m));
    }
    return means;
}

testsupport::TinyBundle sortformerProgram(const ProgramOptions& options) {
    const Weights& w = weights();
    std::vector<float> classifier(2 * width, 0.0f);
    for (std::size_t j = 0; j < bands; ++j) {
        classifier[j] = w.speechSlope / bands;
        classifier[width + j] = w.voice[j];
    }
    const std::string suffix = options.suffixedNames ? "_out" : "";
    const std::string preds = "speaker_preds" + suffix, embs = "chunk_pre_encoder_embs" + suffix,
                      lengths = "chunk_pre_encoder_lengths" + suffix;

    std::string body;
    body += statement("tensor<fp32, [2, 512]>", "classifier", "const()[val = tensor<fp32, [2, 512]>(${classifier})]");
    body += statement("tensor<fp32, [14, 8, 128]>", "frames", "reshape(x = chunk, shape = " + ints({14, 8, 128}) + ")");
    body += statement("tensor<fp32, [14, 128]>", "means", "reduce_mean(x = frames, axes = " + ints({1}) + ", keep_dims = false)");
    body += statement("tensor<fp32, [14, 384]>", "padding", "fill(shape = " + ints({14, 384}) + ", value = fp32(0))");
    body += statement("tensor<fp32, [14, 512]>", "rows14", "concat(values = (means, padding), axis = int32(1))");
    body += statement("tensor<fp32, [1, 14, 512]>", "embeddings", "expand_dims(x = rows14, axes = " + ints({0}) + ")");
    if (options.halfEmbeddings) {
        body += statement("tensor<fp16, [1, 14, 512]>", embs, "cast(x = embeddings, dtype = string(\"fp16\"))");
    } else {
        body += statement("tensor<fp32, [1, 14, 512]>", embs, "identity(x = embeddings)");
    }
    body += statement("tensor<int32, [1]>", lengths, "floor_div(x = chunk_lengths, y = int32(8))");
    body += validRows("spkcache", "spkcache_lengths");
    body += validRows("fifo", "fifo_lengths");
    body += statement("tensor<fp32, [1, ?, 512]>", "rows", "concat(values = (spkcache_rows, fifo_rows, embeddings), axis = int32(1))");
    body += statement("tensor<fp32, [1, ?, 2]>", "logits",
                      "linear(x = rows, weight = classifier, bias = tensor<fp32, [2]>([" + std::to_string(-w.speechSlope * w.speechLevel) +
                          ", " + std::to_string(w.voiceBias) + "]))");
    body += statement("tensor<fp32, [1, ?, 2]>", "decisions", "sigmoid(x = logits)");
    body +=
        "        tensor<fp32, [1, ?, 1]> speech, tensor<fp32, [1, ?, 1]> high = split(x = decisions, num_splits = int32(2), axis = "
        "int32(2));\n";
    body += statement("tensor<fp32, [1, ?, 1]>", "low", "sub(x = fp32(1), y = high)");
    body += statement("tensor<fp32, [1, ?, 1]>", "slot0", "mul(x = speech, y = low)");
    body += statement("tensor<fp32, [1, ?, 1]>", "slot1", "mul(x = speech, y = high)");
    body += statement("tensor<fp32, [1, ?, 1]>", "silent", "mul(x = speech, y = fp32(0))");
    body += statement("tensor<fp32, [1, ?, 4]>", preds, "concat(values = (slot0, slot1, silent, silent), axis = int32(2))");

    testsupport::TinyBundle bundle("Sortformer_v2.1");
    bundle.weights("classifier", classifier);
    bundle.main(
        "tensor<fp32, [1, 112, 128]> chunk, tensor<int32, [1]> chunk_lengths, tensor<fp32, [1, 188, 512]> spkcache, "
        "tensor<int32, [1]> spkcache_lengths, tensor<fp32, [1, 40, 512]> fifo, tensor<int32, [1]> fifo_lengths",
        body, preds + ", " + embs + ", " + lengths);
    return bundle;
}

std::shared_ptr<ml::Model> loadedProgram(const ProgramOptions& options) {
    static std::mutex mutex;
    static std::map<std::pair<bool, bool>, std::shared_ptr<ml::Model>> loaded;
    std::lock_guard lock(mutex);
    auto& model = loaded[{options.suffixedNames, options.halfEmbeddings}];
    if (!model) {
        testsupport::TemporaryDirectory folder("ravik-sortformer");
        model = sortformerProgram(options).load(folder.path());
    }
    return model;
}

korvane::SortformerModels tinyModels(const ProgramOptions& options) {
    return korvane::SortformerModels(korvane::SortformerConfig::defaultConfig(), loadedProgram(options), 0.0);
}

ml::FeatureDescription outputFeature(const std::string& name, ml::MultiArrayDataType type, std::size_t rank) {
    return {name, ml::FeatureType::multiArray, true,
            ml::MultiArrayConstraint{type, std::vector<std::optional<std::size_t>>(rank, std::nullopt), {}, {}}};
}

std::shared_ptr<ml::FunctionModel> scriptedModel(std::vector<ml::FeatureDescription> outputs, Respond respond) {
    const auto input = [](const std::string& name, ml::MultiArrayDataType type, std::vector<std::size_t> shape) {
        return ml::FeatureDescription{name, ml::FeatureType::multiArray, false,
                                      ml::MultiArrayConstraint{type, {shape.begin(), shape.end()}, {}, {}}};
    };
    const auto f32 = ml::MultiArrayDataType::float32, i32 = ml::MultiArrayDataType::int32;
    ml::ModelDescription description{
        {input("chunk", f32, {1, melRows, bands}), input("chunk_lengths", i32, {1}), input("spkcache", f32, {1, 188, width}),
         input("spkcache_lengths", i32, {1}), input("fifo", f32, {1, 40, width}), input("fifo_lengths", i32, {1})},
        std::move(outputs),
        {},
        {}};
    return std::make_shared<ml::FunctionModel>(
        description, [respond = std::move(respond)](const ml::FeatureProvider& in, ml::ModelState*) { return respond(in); });
}

std::vector<ml::FeatureDescription> suffixedOutputs() {
    return {outputFeature("speaker_preds_out", ml::MultiArrayDataType::float32, 3),
            outputFeature("chunk_pre_encoder_embs_out", ml::MultiArrayDataType::float32, 3),
            outputFeature("chunk_pre_encoder_lengths_out", ml::MultiArrayDataType::int32, 1)};
}

ml::DictionaryFeatureProvider constantOutputs(const ml::FeatureProvider& inputs, float value) {
    const auto length = [&](const char* name) { return static_cast<std::size_t>(inputs.multiArray(name).value(0)); };
    const std::size_t rows = length("spkcache_lengths") + length("fifo_lengths") + chunkRows;
    ml::MultiArray preds({1, rows, 4}, ml::MultiArrayDataType::float32);
    ml::MultiArray embs({1, chunkRows, width}, ml::MultiArrayDataType::float32);
    ml::MultiArray frames({1}, ml::MultiArrayDataType::int32);
    std::fill(preds.data<float>(), preds.data<float>() + preds.count(), value);
    std::fill(embs.data<float>(), embs.data<float>() + embs.count(), value);
    frames.setValue(0, static_cast<double>(length("chunk_lengths") / subsampling));
    return ml::DictionaryFeatureProvider(
        {{"speaker_preds_out", preds}, {"chunk_pre_encoder_embs_out", embs}, {"chunk_pre_encoder_lengths_out", frames}});
}

std::vector<float> tone(double seconds, float frequency, float amplitude) {
    std::vector<float> samples(static_cast<std::size_t>(std::llround(seconds * 16000)));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / 16000));
    }
    return samples;
}

}  // namespace sortformertest
