#include "LSEENDFixtures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <numeric>

#include "korvane/diarizer/lseend/LSEENDFeatureProvider.h"
#include "support/TemporaryDirectory.h"
#include "support/diarization/TwoVoices.h"
#include "support/diarization/VoiceSplit.h"
#include "support/ml/ProgramBuilder.h"

namespace lseendtest {

namespace ml = platform::ml;
namespace diarization = testsupport::diarization;

namespace {

using testsupport::ints;
using testsupport::statement;
using testsupport::tensor;
using testsupport::diarization::mean;
using testsupport::diarization::trainingPhrases;

constexpr int bands = 24, chunk = 10, sub = 10, context = 7;

struct Weights {
    float level = 0;
    float slope = 4;
    std::vector<float> voice;
    float voiceBias = 0;
};

// What the program computes per output frame, before the delay: the mean of the 10 window frames
// centred on each output frame, for every frame of the stream.
std::vector<std::vector<float>> embeddings(const std::vector<float>& samples) {
    korvane::LSEENDFeatureProvider stream(metadata());
    stream.enqueueAudio(samples, std::nullopt, true);
    stream.drainRightContextWithSilence(true);
    std::vector<std::vector<float>> result;
    while (auto* input = stream.emitNextChunk()) {
        const float* window = input->melFeatures().data<float>();
        for (int r = 0; r < chunk; ++r) {
            std::vector<float> e(bands, 0.0f);
            for (int f = context - sub / 2 + r * sub; f < context + sub / 2 + r * sub; ++f) {
                for (int b = 0; b < bands; ++b) e[b] += window[f * bands + b] / sub;
            }
            result.push_back(std::move(e));
        }
    }
    return result;
}

// Speech is told from silence by the mean level, halfway between the silent frames and the
// median speech frame; the voices by a linear discriminant over the speech frames, scaled so that
// a typical frame is decided firmly.
Weights learntWeights() {
    std::vector<diarization::Turn> turns;
    for (const char* phrase : trainingPhrases) {
        for (int speaker = 0; speaker < 2; ++speaker) turns.push_back({speaker, phrase, 0.7});
    }
    const auto recording = diarization::speak(turns, 0.7);
    const auto frames = embeddings(recording.samples);
    std::vector<std::vector<float>> speech[2];
    std::vector<float> silentLevels, speechLevels;
    for (std::size_t j = 0; j < frames.size(); ++j) {
        const double centre = 0.1 * static_cast<double>(j);
        int label = -1;
        bool nearTurn = false;
        for (const auto& turn : recording.turns) {
            if (centre > turn.start() + 0.1 && centre < turn.end() - 0.1) label = turn.speaker;
            if (centre > turn.start() - 0.2 && centre < turn.end() + 0.2) nearTurn = true;
        }
        if (label >= 0) {
            speech[label].push_back(frames[j]);
            speechLevels.push_back(mean(frames[j]));
        } else if (!nearTurn) {
            silentLevels.push_back(mean(frames[j]));
        }
    }
    std::nth_element(speechLevels.begin(), speechLevels.begin() + static_cast<std::ptrdiff_t>(speechLevels.size() / 2), speechLevels.end());
    Weights weights;
    weights.level = (mean(silentLevels) + speechLevels[speechLevels.size() / 2]) / 2;

    const auto split = testsupport::diarization::splitVoices(speech);
    weights.voice = split.voice;
    weights.voiceBias = split.bias;
    return weights;
}

const Weights& weights() {
    static const Weights learnt = learntWeights();
    return learnt;
}

}  // namespace

korvane::LSEENDMetadata metadata(int convDelay) {
    korvane::LSEENDMetadata m;
    m.chunkSize = chunk;
    m.frameDurationSeconds = 0.1f;
    m.maxSpeakers = 3;
    m.sampleRate = 16000;
    m.maxNspks = 2;
    m.hopLength = 160;
    m.winLength = 400;
    m.nMels = bands;
    m.contextSize = context;
    m.subsampling = sub;
    m.convDelay = convDelay;
    m.nUnits = bands;
    m.nHeads = 2;
    m.encNLayers = 1;
    m.decNLayers = 1;
    m.convKernelSize = 3;
    return m;
}

std::string metadataJSON(int convDelay) {
    return metadata(convDelay).encode();
}

testsupport::TinyBundle stepProgram(int convDelay, const std::string& name) {
    const Weights& w = weights();
    std::vector<float> classifier(2 * bands);
    for (int b = 0; b < bands; ++b) {
        classifier[b] = w.slope / bands;
        classifier[bands + b] = w.voice[b];
    }
    const int window = 2 * convDelay, melFrames = (chunk - 1) * sub + 2 * context + 1;
    const int first = context - sub / 2;
    std::string body;
    body += statement(tensor({2, bands}), "classifier", "const()[val = " + tensor({2, bands}) + "(${classifier})]");
    body +=
        statement(tensor({1, chunk * sub, bands}), "core",
                  "slice_by_index(x = features, begin = " + ints({0, first, 0}) + ", end = " + ints({1, first + chunk * sub, bands}) + ")");
    body += statement(tensor({chunk, sub, bands}), "frames", "reshape(x = core, shape = " + ints({chunk, sub, bands}) + ")");
    body += statement(tensor({chunk, bands}), "means", "reduce_mean(x = frames, axes = " + ints({1}) + ", keep_dims = false)");
    body += statement(tensor({bands, chunk}), "units", "transpose(x = means, perm = " + ints({1, 0}) + ")");
    body += statement(tensor({1, bands, chunk}), "current", "expand_dims(x = units, axes = " + ints({0}) + ")");
    body += statement(tensor({1, bands, window + chunk}), "sequence", "concat(values = (cnn_window, current), axis = int32(2))");
    body += statement(tensor({1, bands, window}), "cnn_window_new",
                      "slice_by_index(x = sequence, begin = " + ints({0, 0, chunk}) + ", end = " + ints({1, bands, window + chunk}) + ")");
    body += statement(
        tensor({1, bands, chunk}), "delayed",
        "slice_by_index(x = sequence, begin = " + ints({0, 0, convDelay}) + ", end = " + ints({1, bands, convDelay + chunk}) + ")");
    body += statement(tensor({1, chunk, bands}), "rows", "transpose(x = delayed, perm = " + ints({0, 2, 1}) + ")");
    body += statement(tensor({1, chunk, 2}), "logits",
                      "linear(x = rows, weight = classifier, bias = tensor<fp32, [2]>([" + std::to_string(-w.slope * w.level) + ", " +
                          std::to_string(w.voiceBias) + "]))");
    body += statement(tensor({1, chunk, 2}), "decisions", "sigmoid(x = logits)");
    body += "        " + tensor({1, chunk, 1}) + " speech, " + tensor({1, chunk, 1}) +
            " high = split(x = decisions, num_splits = int32(2), axis = int32(2));\n";
    body += statement(tensor({1, chunk, 1}), "low", "sub(x = fp32(1), y = high)");
    body += statement(tensor({1, chunk, 1}), "slot0", "mul(x = speech, y = low)");
    body += statement(tensor({1, chunk, 1}), "slot1", "mul(x = speech, y = high)");
    body += statement(tensor({1, 1}), "steps", "mul(x = enc_scale, y = fp32(0.01))");
    body += statement(tensor({1, 1}), "shown", "clip(x = steps, alpha = fp32(0), beta = fp32(0.45))");
    body += statement(tensor({1, 1, 1}), "shown3", "reshape(x = shown, shape = " + ints({1, 1, 1}) + ")");
    body += statement(tensor({1, chunk, 1}), "zeros", "mul(x = speech, y = fp32(0))");
    body += statement(tensor({1, chunk, 1}), "slot2", "add(x = zeros, y = shown3)");
    body += statement(tensor({1, chunk, 3}), "probs", "concat(values = (slot0, slot1, slot2), axis = int32(2))");
    body += statement(tensor({1, 1}), "enc_scale_new", "add(x = enc_scale, y = fp32(1))");
    body += statement(tensor({1, 1, 2, 12, 12}), "enc_kv_new", "add(x = enc_kv, y = fp32(1))");
    body += statement(tensor({1, 1, 3, bands}), "enc_conv_cache_new", "add(x = enc_conv_cache, y = fp32(1))");
    body += statement(tensor({1, 2, 2, 12, 12}), "dec_kv_new", "add(x = dec_kv, y = fp32(1))");
    body += statement("tensor<fp32, []>", "valid", "reduce_sum(x = valid_mask, axes = " + ints({0}) + ", keep_dims = false)");
    body += statement(tensor({1, 1}), "dec_scale_new", "add(x = dec_scale, y = valid)");

    testsupport::TinyBundle bundle(name);
    bundle.weights("classifier", classifier);
    bundle.userMetadata("config", metadataJSON(convDelay));
    bundle.main(tensor({1, melFrames, bands}) + " features, " + tensor({chunk}) + " valid_mask, " + tensor({1, 1, 2, 12, 12}) +
                    " enc_kv, " + tensor({1, 1}) + " enc_scale, " + tensor({1, 1, 3, bands}) + " enc_conv_cache, " +
                    tensor({1, bands, window}) + " cnn_window, " + tensor({1, 2, 2, 12, 12}) + " dec_kv, " + tensor({1, 1}) + " dec_scale",
                body, "probs, enc_kv_new, enc_scale_new, enc_conv_cache_new, cnn_window_new, dec_kv_new, dec_scale_new");
    return bundle;
}

std::shared_ptr<korvane::LSEENDModel> tinyModel(int convDelay) {
    static std::mutex mutex;
    static std::map<int, std::shared_ptr<korvane::LSEENDModel>> loaded;
    std::lock_guard lock(mutex);
    auto& model = loaded[convDelay];
    if (!model) {
        testsupport::TemporaryDirectory folder("ravik-lseend");
        model = std::make_shared<korvane::LSEENDModel>(stepProgram(convDelay).writeTo(folder.path()), ml::ComputeUnits::cpuOnly);
    }
    return model;
}

std::vector<float> tone(double seconds, float frequency, float amplitude) {
    std::vector<float> samples(static_cast<std::size_t>(std::llround(seconds * 16000)));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / 16000));
    }
    return samples;
}

std::vector<float> values(const ml::MultiArray& array) {
    std::vector<float> result(array.count());
    for (std::size_t i = 0; i < result.size(); ++i) result[i] = static_cast<float>(array.value(i));
    return result;
}

}  // namespace lseendtest
