#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "RecordingModel.h"
#include "korvane/diarizer/core/DiarizerError.h"
#include "korvane/diarizer/core/EmbeddingExtractor.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/diarization/DiarizationPrograms.h"
#include "support/diarization/TwoVoices.h"

using namespace korvane;
using diarizertests::RecordingModel;
using testsupport::thrownError;
namespace diarization = testsupport::diarization;

namespace {

platform::ml::MultiArray counting(std::vector<std::size_t> shape) {
    platform::ml::MultiArray array(std::move(shape), platform::ml::MultiArrayDataType::float32);
    for (std::size_t i = 0; i < array.count(); ++i) array.setValue(i, static_cast<double>(i));
    return array;
}

RecordingModel embedding(std::size_t frames, platform::ml::MultiArray output = counting({3, 256}), const std::string& name = "embedding") {
    return RecordingModel({{"waveform", {3, 160000}}, {"mask", {3, frames}}}, {{name, output}});
}

std::vector<float> ramp(std::size_t count) {
    std::vector<float> v(count);
    std::iota(v.begin(), v.end(), 1.0f);
    return v;
}

std::vector<float> firstRange(const std::vector<double>& values, std::size_t from, std::size_t count) {
    return std::vector<float>(values.begin() + static_cast<std::ptrdiff_t>(from),
                              values.begin() + static_cast<std::ptrdiff_t>(from + count));
}

double cosineDistance(const std::vector<float>& a, const std::vector<float>& b) {
    double dot = 0, na = 0, nb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        na += a[i] * a[i];
        nb += b[i] * b[i];
    }
    return 1 - dot / std::sqrt(na * nb);
}

}  // namespace

TEST(EmbeddingExtractor, ShortAudioAndItsMaskAreTiled) {
    auto model = embedding(100);
    EmbeddingExtractor extractor(model.model);
    EXPECT_TRUE(extractor.getEmbeddings(ramp(10), {}, 0).empty());
    EXPECT_TRUE(model.calls->empty());

    std::vector<float> mask = ramp(100);
    const auto result = extractor.getEmbeddings(ramp(40000), {mask}, 0);
    ASSERT_EQ(result.size(), 1u);
    std::vector<float> expected(256);
    std::iota(expected.begin(), expected.end(), 0.0f);
    EXPECT_EQ(result[0], expected);  // row 0 of the output
    const auto& waveform = model.calls->at(0).at("waveform");
    for (std::size_t copy = 0; copy < 4; ++copy) EXPECT_EQ(firstRange(waveform, copy * 40000, 40000), ramp(40000)) << copy;
    EXPECT_EQ(std::count(waveform.begin() + 160000, waveform.end(), 0.0), 320000);
    // K = 25 of the 100 mask frames cover the audio; they are repeated four times.
    const auto& fedMask = model.calls->at(0).at("mask");
    for (std::size_t copy = 0; copy < 4; ++copy) EXPECT_EQ(firstRange(fedMask, copy * 25, 25), ramp(25)) << copy;
    EXPECT_EQ(std::count(fedMask.begin() + 100, fedMask.end(), 0.0), 200);
}

TEST(EmbeddingExtractor, WindowAndLongerAudio) {
    auto model = embedding(7);
    EmbeddingExtractor extractor(model.model);
    const std::vector<float> mask = {1, 0, 1, 1, 0, 1, 1};
    extractor.getEmbeddings(ramp(160000), {mask}, 0);
    EXPECT_EQ(firstRange(model.calls->at(0).at("waveform"), 0, 160000), ramp(160000));
    EXPECT_EQ(firstRange(model.calls->at(0).at("mask"), 0, 7), mask);

    extractor.getEmbeddings(ramp(200000), {mask}, 0);
    const auto& waveform = model.calls->at(1).at("waveform");
    EXPECT_EQ(waveform[160000], 160001.0);
    EXPECT_EQ(waveform[199999], 200000.0);
    EXPECT_EQ(waveform[200000], 0.0);

    // Audio of 100 samples covers round(7 × 100 / 160000) = 0 frames: the mask goes in as zeros.
    extractor.getEmbeddings(ramp(100), {mask}, 0);
    EXPECT_EQ(firstRange(model.calls->at(2).at("mask"), 0, 7), std::vector<float>(7, 0.0f));
}

TEST(EmbeddingExtractor, ActivityMinimumAndOutputChecks) {
    auto model = embedding(4);
    EmbeddingExtractor extractor(model.model);
    const auto result = extractor.getEmbeddings(ramp(1000), {{2.5f, 2.5f, 2.5f, 2.0f}, {2.5f, 2.5f, 2.5f, 2.5f}}, 10);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0], std::vector<float>(256, 0.0f));
    EXPECT_EQ(result[1][255], 255.0f);
    EXPECT_EQ(model.calls->size(), 1u);

    EXPECT_THROW(extractor.getEmbeddings(ramp(1000), {{1, 1, 1, 1}, {1, 1}}, 0), std::invalid_argument);
    for (auto broken : {embedding(4, counting({1, 255})), embedding(4, counting({1, 256}), "speaker")}) {
        EmbeddingExtractor failing(broken.model);
        EXPECT_EQ(thrownError<DiarizerError>([&] {
                      failing.getEmbeddings(ramp(1000), {{1, 1, 1, 1}}, 0);
                  }).kind(),
                  DiarizerError::Kind::embeddingExtractionFailed);
    }
}

TEST(EmbeddingExtractor, TinyProgramSeparatesTheVoices) {
    testsupport::TemporaryDirectory folder;
    EmbeddingExtractor extractor(diarization::embeddingProgram().load(folder.path()));
    const auto& recording = diarization::conversation();
    std::vector<std::vector<float>> embeddings;
    for (const auto& turn : recording.turns) {
        // Each turn on its own, with a mask over all its frames.
        std::vector<float> audio(recording.samples.begin() + static_cast<std::ptrdiff_t>(turn.startSample),
                                 recording.samples.begin() + static_cast<std::ptrdiff_t>(turn.endSample));
        embeddings.push_back(extractor.getEmbeddings(audio, {std::vector<float>(diarization::frames, 1.0f)}, 10).at(0));
    }
    ASSERT_EQ(embeddings.size(), 3u);
    EXPECT_GT(cosineDistance(embeddings[0], embeddings[1]), 0.8);
    EXPECT_GT(cosineDistance(embeddings[2], embeddings[1]), 0.8);
    EXPECT_LT(cosineDistance(embeddings[0], embeddings[2]), 0.2);
}
