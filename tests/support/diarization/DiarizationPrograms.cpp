#include "support/diarization/DiarizationPrograms.h"

#include <cmath>
#include <vector>

#include "korvane/ModelNames.h"
#include "support/ml/ProgramBuilder.h"

namespace testsupport::diarization {

namespace fs = std::filesystem;

namespace {

constexpr float vadFloor = 1e-4f;
constexpr std::size_t window = 160000;
constexpr std::size_t covered = frames * frameStep;  // 159030
constexpr int firstLag = 48, lastLag = 96, lagStep = 4;
constexpr std::size_t windowBlocks = 4;

std::string n(std::size_t value) {
    return std::to_string(value);
}
std::string line(const std::vector<std::size_t>& shape, const std::string& name, const std::string& expression) {
    return statement(tensor(shape), name, expression);
}
std::string slice(const std::string& x, const std::vector<std::size_t>& begin, const std::vector<std::size_t>& end) {
    return "slice_by_index(x = " + x + ", begin = " + ints(begin) + ", end = " + ints(end) + ")";
}

// From `x` [160000]: "energy" [589] (mean square per frame) and "periodicity" [589].
std::string frameFeatures(const std::string& x) {
    std::string body;
    body += line({covered}, "head", slice(x, {0}, {covered}));
    body += line({covered}, "squares", "mul(x = head, y = head)");
    body += line({frames, frameStep}, "squareBlocks", "reshape(x = squares, shape = " + ints({frames, frameStep}) + ")");
    body += line({frames}, "energySums", "reduce_sum(x = squareBlocks, axes = tensor<int32, [1]>([1]), keep_dims = false)");
    body += line({1, frames}, "blockEnergy", "expand_dims(x = energySums, axes = tensor<int32, [1]>([0]))");
    std::string rows;
    std::size_t lags = 0;
    for (int lag = firstLag; lag <= lastLag; lag += lagStep, ++lags) {
        const std::string l = std::to_string(lag);
        body += line({covered}, "shifted" + l, slice(x, {static_cast<std::size_t>(lag)}, {covered + static_cast<std::size_t>(lag)}));
        body += line({covered}, "product" + l, "mul(x = head, y = shifted" + l + ")");
        body += line({frames, frameStep}, "productBlocks" + l, "reshape(x = product" + l + ", shape = " + ints({frames, frameStep}) + ")");
        body += line({frames}, "lagSum" + l, "reduce_sum(x = productBlocks" + l + ", axes = tensor<int32, [1]>([1]), keep_dims = false)");
        body += line({1, frames}, "lagRow" + l, "expand_dims(x = lagSum" + l + ", axes = tensor<int32, [1]>([0]))");
        rows += "lagRow" + l + ", ";
    }
    const std::size_t height = lags + 1;
    const std::size_t padded = frames + windowBlocks - 1;
    body += line({height, frames}, "blockSums", "concat(values = (" + rows + "blockEnergy), axis = int32(0))");
    body +=
        line({height, padded}, "paddedSums",
             "pad(x = blockSums, pad = " + ints({0, 0, 0, windowBlocks - 1}) + ", mode = string(\"constant\"), constant_val = fp32(0))");
    std::string sum = "part0";
    body += line({height, frames}, "part0", slice("paddedSums", {0, 0}, {height, frames}));
    for (std::size_t k = 1; k < windowBlocks; ++k) {
        body += line({height, frames}, "part" + n(k), slice("paddedSums", {0, k}, {height, frames + k}));
        body += line({height, frames}, "sum" + n(k), "add(x = " + sum + ", y = part" + n(k) + ")");
        sum = "sum" + n(k);
    }
    body += line({lags, frames}, "lagWindows", slice(sum, {0, 0}, {lags, frames}));
    body += line({1, frames}, "energyWindow", slice(sum, {lags, 0}, {height, frames}));
    body += line({1, frames}, "energyGuard", "add(x = energyWindow, y = fp32(1e-6))");
    body += line({lags, frames}, "correlation", "real_div(x = lagWindows, y = energyGuard)");
    body += line({frames}, "periodicity", "reduce_max(x = correlation, axes = tensor<int32, [1]>([0]), keep_dims = false)");
    body += line({1, frames}, "meanSquare", "mul(x = energyWindow, y = fp32(" + std::to_string(1.0 / (windowBlocks * frameStep)) + "))");
    body += line({frames}, "energy", "reshape(x = meanSquare, shape = " + ints({frames}) + ")");
    return body;
}

std::string sigmoidAround(const std::string& name, const std::string& x, float centre, float slope) {
    return line({frames}, name + "Offset", "sub(x = " + x + ", y = fp32(" + std::to_string(centre) + "))") +
           line({frames}, name + "Scaled", "mul(x = " + name + "Offset, y = fp32(" + std::to_string(slope) + "))") +
           line({frames}, name, "sigmoid(x = " + name + "Scaled)");
}

// "embedding" [1, 256] from "periodicity" [589] and a mask [589]: 128 values of 1 − h, then 128
// of h, h = sigmoid(40 (p − 0.45)) of the mask-weighted mean periodicity p.
std::string embeddingFromPeriodicity(const std::string& weights) {
    std::string body;
    body += line({frames}, "weighted", "mul(x = " + weights + ", y = periodicity)");
    body += line({1}, "weightedSum", "reduce_sum(x = weighted, axes = tensor<int32, [1]>([0]), keep_dims = true)");
    body += line({1}, "weightTotal", "reduce_sum(x = " + weights + ", axes = tensor<int32, [1]>([0]), keep_dims = true)");
    body += line({1}, "weightGuard", "add(x = weightTotal, y = fp32(1e-6))");
    body += line({1}, "meanPeriodicity", "real_div(x = weightedSum, y = weightGuard)");
    body += line({1}, "offset", "sub(x = meanPeriodicity, y = fp32(" + std::to_string(periodicitySplit) + "))");
    body += line({1}, "scaled", "mul(x = offset, y = fp32(40))");
    body += line({1}, "high", "sigmoid(x = scaled)");
    body += line({1}, "low", "sub(x = fp32(1), y = high)");
    body += line({128}, "lowHalf", "tile(x = low, reps = " + ints({128}) + ")");
    body += line({128}, "highHalf", "tile(x = high, reps = " + ints({128}) + ")");
    body += line({256}, "both", "concat(values = (lowHalf, highHalf), axis = int32(0))");
    body += line({1, 256}, "embedding", "reshape(x = both, shape = " + ints({1, 256}) + ")");
    return body;
}

}  // namespace

float vadProbability(float amplitude) {
    return amplitude * amplitude / (amplitude * amplitude + vadFloor);
}
float vadAmplitude(float probability) {
    return std::sqrt(probability * vadFloor / (1 - probability));
}

TinyBundle vadProgram(const VadProgramOptions& options) {
    std::string body;
    body += line({1, 4096}, "chunk", slice("audio_input", {0, 64}, {1, 4160}));
    body += line({1, 4096}, "chunkSquares", "mul(x = chunk, y = chunk)");
    body += line({1, 1}, "meanSquare", "reduce_mean(x = chunkSquares, axes = tensor<int32, [1]>([1]), keep_dims = true)");
    body += line({1, 1}, "guarded", "add(x = meanSquare, y = fp32(" + std::to_string(vadFloor) + "))");
    body += line({1, 1}, options.probabilityName, "real_div(x = meanSquare, y = guarded)");
    body += line({1, 128}, options.hiddenName, "add(x = hidden_state, y = fp32(1))");
    std::string outputs = options.probabilityName + ", " + options.hiddenName;
    if (options.includeCell) {
        body += line({1, 128}, options.cellName, slice("audio_input", {0, 0}, {1, 128}));
        outputs += ", " + options.cellName;
    } else {
        body += line({1, 128}, "cell_unused", "identity(x = cell_state)");
    }
    TinyBundle bundle{std::string(korvane::ModelNames::VAD::sileroVad)};
    bundle.main("tensor<fp32, [1, 4160]> audio_input, tensor<fp32, [1, 128]> hidden_state, tensor<fp32, [1, 128]> cell_state", body,
                outputs);
    return bundle;
}

TinyBundle segmentationProgram() {
    std::string body = line({window}, "samples", "reshape(x = audio, shape = " + ints({window}) + ")");
    body += frameFeatures("samples");
    body += line({frames}, "logEnergy", "log(x = energy, epsilon = fp32(1e-10))");
    body += sigmoidAround("speech", "logEnergy", std::log(speechEnergy), 4);
    body += sigmoidAround("high", "periodicity", periodicitySplit, 40);
    body += line({frames}, "silence", "sub(x = fp32(1), y = speech)");
    body += line({frames}, "low", "sub(x = fp32(1), y = high)");
    body += line({frames}, "speaker0", "mul(x = speech, y = low)");
    body += line({frames}, "speaker1", "mul(x = speech, y = high)");
    body += line({frames}, "zeros", "mul(x = speech, y = fp32(0))");
    body += line({frames}, "never", "sub(x = zeros, y = fp32(1))");
    std::string columns;
    for (const char* name : {"silence", "speaker0", "speaker1", "never"}) {
        body +=
            line({frames, 1}, std::string(name) + "Column", "expand_dims(x = " + std::string(name) + ", axes = tensor<int32, [1]>([1]))");
    }
    body +=
        line({frames, 7}, "scores",
             "concat(values = (silenceColumn, speaker0Column, speaker1Column, neverColumn, neverColumn, neverColumn, neverColumn), axis = "
             "int32(1))");
    body += line({1, frames, 7}, "segments", "expand_dims(x = scores, axes = tensor<int32, [1]>([0]))");
    TinyBundle bundle{std::string(korvane::ModelNames::Diarizer::segmentation)};
    bundle.main("tensor<fp32, [1, 1, 160000]> audio", body, "segments");
    return bundle;
}

TinyBundle embeddingProgram() {
    std::string body = line({1, window}, "firstRow", slice("waveform", {0, 0}, {1, window}));
    body += line({window}, "samples", "reshape(x = firstRow, shape = " + ints({window}) + ")");
    body += frameFeatures("samples");
    body += line({1, frames}, "maskRow", slice("mask", {0, 0}, {1, frames}));
    body += line({frames}, "weights", "reshape(x = maskRow, shape = " + ints({frames}) + ")");
    body += embeddingFromPeriodicity("weights");
    TinyBundle bundle{std::string(korvane::ModelNames::Diarizer::embedding)};
    bundle.main("tensor<fp32, [3, 160000]> waveform, tensor<fp32, [3, 589]> mask", body, "embedding");
    return bundle;
}

TinyBundle offlineFbankProgram() {
    std::string body = line({window}, "samples", "reshape(x = audio, shape = " + ints({window}) + ")");
    body += frameFeatures("samples");
    body += line({frames, 1}, "energyColumn", "expand_dims(x = energy, axes = tensor<int32, [1]>([1]))");
    body += line({frames, 1}, "periodicityColumn", "expand_dims(x = periodicity, axes = tensor<int32, [1]>([1]))");
    body += line({frames, 2}, "features", "concat(values = (energyColumn, periodicityColumn), axis = int32(1))");
    body += line({1, frames, 2}, "fbank_features", "expand_dims(x = features, axes = tensor<int32, [1]>([0]))");
    TinyBundle bundle{"FBank"};
    bundle.main("tensor<fp32, [1, 160000]> audio", body, "fbank_features");
    return bundle;
}

TinyBundle offlineEmbeddingProgram() {
    std::string body = line({1, frames, 1}, "periodicityColumn", slice("fbank_features", {0, 0, 1}, {1, frames, 2}));
    body += line({frames}, "periodicity", "reshape(x = periodicityColumn, shape = " + ints({frames}) + ")");
    body += line({frames}, "mask", "reshape(x = weights, shape = " + ints({frames}) + ")");
    body += embeddingFromPeriodicity("mask");
    TinyBundle bundle{"Embedding"};
    bundle.main("tensor<fp32, [1, 589, 2]> fbank_features, tensor<fp32, [1, 589]> weights", body, "embedding");
    return bundle;
}

fs::path writeVadRepository(const fs::path& folder, const VadProgramOptions& options) {
    vadProgram(options).writeTo(folder);
    return folder;
}

fs::path writeDiarizerRepository(const fs::path& folder) {
    segmentationProgram().writeTo(folder);
    embeddingProgram().writeTo(folder);
    return folder;
}

}  // namespace testsupport::diarization
