#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "OfflineFixtures.h"
#include "korvane/diarizer/core/DiarizationDER.h"
#include "korvane/diarizer/offline/OfflineDiarizerManager.h"
#include "korvane/diarizer/offline/clustering/KMeansClustering.h"
#include "korvane/diarizer/offline/core/EmbeddingExportPayload.h"
#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/shared/AudioSampleSource.h"
#include "korvane/shared/AudioSourceFactory.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::DiarizationResult;
using korvane::OfflineDiarizationError;
using korvane::OfflineDiarizerManager;
using korvane::OfflineDiarizerModels;
using testsupport::thrownError;
namespace fs = std::filesystem;

namespace {

// The tiny model set, loaded once per test program.
const OfflineDiarizerModels& tinyModels() {
    static const OfflineDiarizerModels models = [] {
        static testsupport::TemporaryDirectory folder;
        OfflineDiarizerModels m;
        m.segmentationModel = offlinetests::segmentationBundle().load(folder.path());
        m.fbankModel = offlinetests::fbankBundle().load(folder.path());
        m.embeddingModel = offlinetests::embeddingBundle().load(folder.path());
        m.pldaRhoModel = offlinetests::pldaRhoBundle().load(folder.path());
        m.pldaPsi.assign(128, 2.0);
        m.compilationDuration = 0.25;
        return m;
    }();
    return models;
}

std::unique_ptr<OfflineDiarizerManager> managerWith(const OfflineDiarizerModels& models,
                                                    korvane::OfflineDiarizerConfig config = offlinetests::tinyConfig()) {
    auto manager = std::make_unique<OfflineDiarizerManager>(std::move(config));
    manager->initialize(models);
    return manager;
}

// Two voices: +1 for the first three seconds, −10 for the next three (tiny rate: 160 Hz); the
// second one's larger level keeps the tiny embeddings far enough apart for VBx.
std::vector<float> twoVoices() {
    return offlinetests::offsets(960, {{0, 480, 1.0f}, {480, 960, -10.0f}});
}

double errorRate(const DiarizationResult& result, const std::vector<korvane::DERSpeakerSegment>& reference) {
    std::vector<korvane::DERSpeakerSegment> hypothesis;
    for (const auto& s : result.segments) hypothesis.push_back({s.speakerId, s.startTimeSeconds, s.endTimeSeconds});
    return korvane::DiarizationDER::compute(reference, hypothesis, 0.01, 0.5).der;
}

// A segmentation model that throws, with the real one's interface.
std::shared_ptr<platform::ml::Model> failingModel(const std::string& input, std::vector<std::optional<std::size_t>> shape,
                                                  std::vector<platform::ml::ShapeRange> ranges, const std::string& output,
                                                  std::string message) {
    return offlinetests::scriptedModel(
        {{input, offlinetests::constraint(std::move(shape), std::move(ranges))}}, {{output, platform::ml::FeatureType::multiArray}},
        [message](const platform::ml::FeatureProvider&) -> std::map<std::string, platform::ml::FeatureValue> {
            throw platform::Error(message);
        });
}

// A mono 32-bit float WAV file.
void writeWav(const fs::path& path, const std::vector<float>& samples, std::uint32_t rate) {
    std::string bytes = "RIFF";
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 4);
    put(36 + data, 4);
    bytes += "WAVEfmt ";
    put(16, 4), put(3, 2), put(1, 2), put(rate, 4), put(rate * 4, 4), put(4, 2), put(32, 2);
    bytes += "data";
    put(data, 4);
    bytes.append(reinterpret_cast<const char*>(samples.data()), data);
    platform::sys::writeFileAtomically(path, bytes);
}

}  // namespace

TEST(OfflineDiarizerManager, DiarizesTwoVoicesWithProgressTimingsAndDatabase) {
    auto manager = managerWith(tinyModels());
    std::vector<std::pair<int, int>> progress;
    std::mutex mutex;
    const auto result = manager->process(twoVoices(), [&](int done, int total) {
        std::lock_guard lock(mutex);
        progress.emplace_back(done, total);
    });

    EXPECT_LE(errorRate(result, {{"A", 0, 3}, {"B", 3, 6}}), 0.05);
    std::set<std::string> speakers;
    for (const auto& s : result.segments) speakers.insert(s.speakerId);
    ASSERT_EQ(speakers.size(), 2u);
    ASSERT_TRUE(result.speakerDatabase);
    EXPECT_EQ(result.speakerDatabase->size(), 2u);
    for (const auto& s : result.segments) EXPECT_EQ(result.speakerDatabase->at(s.speakerId), s.embedding);

    // 960 samples at a step of 80: 12 windows, reported in order and never corrected.
    ASSERT_EQ(progress.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(progress[i], std::make_pair(i + 1, 12));

    ASSERT_TRUE(result.timings);
    const auto& t = *result.timings;
    EXPECT_EQ(t.modelCompilationSeconds(), 0.25);
    EXPECT_EQ(t.audioLoadingSeconds(), 0);
    EXPECT_GE(t.postProcessingSeconds(), 0);
    EXPECT_DOUBLE_EQ(t.totalInferenceSeconds(), t.speakerClusteringSeconds() + t.segmentationSeconds() + t.embeddingExtractionSeconds());
    EXPECT_DOUBLE_EQ(t.totalProcessingSeconds(), t.totalInferenceSeconds() + t.modelCompilationSeconds() + t.postProcessingSeconds());
}

// A set handed over without one of its models once ran into a null model on a stage's thread.
TEST(OfflineDiarizerManager, ModelSetsWithoutAModelAreRefused) {
    const std::pair<const char*, std::shared_ptr<platform::ml::Model> OfflineDiarizerModels::*> cases[] = {
        {"Segmentation", &OfflineDiarizerModels::segmentationModel},
        {"FBank", &OfflineDiarizerModels::fbankModel},
        {"Embedding", &OfflineDiarizerModels::embeddingModel},
        {"PldaRho", &OfflineDiarizerModels::pldaRhoModel},
    };
    for (const auto& [name, member] : cases) {
        SCOPED_TRACE(name);
        OfflineDiarizerModels models = tinyModels();
        models.*member = nullptr;
        auto manager = managerWith(models);
        const auto error = thrownError<OfflineDiarizationError>([&] { manager->process(twoVoices()); });
        EXPECT_EQ(error.kind(), OfflineDiarizationError::Kind::modelNotLoaded);
        EXPECT_EQ(error.description(), std::string("Model not loaded: ") + name);
    }
}

// With the count fixed at two, the linkage's three clusters of a clip that splits cleanly are
// re-clustered by k-means. Its embeddings repeat, and k-means once started from two equal ones
// and stopped at once: one speaker in some of the runs.
TEST(OfflineDiarizerManager, FixedSpeakerCountSplitsTwoVoicesOnEverySeed) {
    testsupport::CapturingLog log;
    auto manager = managerWith(tinyModels(), offlinetests::tinyConfig().withSpeakers(2));
    std::uint64_t seed = 0;
    const auto previous = korvane::KMeansClustering::setSeedSource([&seed] { return seed; });
    for (seed = 0; seed < 12; ++seed) {
        const auto result = manager->process(twoVoices());
        std::set<std::string> speakers;
        for (const auto& s : result.segments) speakers.insert(s.speakerId);
        EXPECT_EQ(speakers.size(), 2u) << "seed " << seed;
        EXPECT_LE(errorRate(result, {{"A", 0, 3}, {"B", 3, 6}}), 0.05) << "seed " << seed;
    }
    korvane::KMeansClustering::setSeedSource(previous);
    EXPECT_TRUE(log.contains("Speaker count 3 outside bounds [2, 2]; re-clustering to 2"));
}

TEST(OfflineDiarizerManager, ProgressTotalIsTheWindowEstimate) {
    auto manager = managerWith(tinyModels());
    struct Case {
        std::size_t samples;
        int total;
    };
    // One step (80 samples) or less is one window; 2.5 steps are three.
    for (const Case c : {Case{80, 1}, Case{40, 1}, Case{200, 3}}) {
        SCOPED_TRACE(c.samples);
        std::vector<std::pair<int, int>> progress;
        try {
            manager->process(std::vector<float>(c.samples, 1.0f), [&](int done, int total) { progress.emplace_back(done, total); });
        } catch (const OfflineDiarizationError&) {
            // Too short to hold an embedding; the progress is what counts here.
        }
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), std::make_pair(c.total, c.total));
    }
}

TEST(OfflineDiarizerManager, SilenceFailsWithNoSpeechAfterBothStages) {
    auto manager = managerWith(tinyModels());
    const auto error = thrownError<OfflineDiarizationError>([&] { manager->process(std::vector<float>(480, 0.0f)); });
    EXPECT_EQ(error.kind(), OfflineDiarizationError::Kind::noSpeechDetected);
}

TEST(OfflineDiarizerManager, ValidatesBeforePreparingModels) {
    int loads = 0;
    auto config = offlinetests::tinyConfig();
    config.segmentation.windowDurationSeconds = 0;
    OfflineDiarizerManager manager(config, {[&](const fs::path&) -> OfflineDiarizerModels {
                                                ++loads;
                                                return tinyModels();
                                            },
                                            {},
                                            {}});
    const auto error = thrownError<OfflineDiarizationError>([&] { manager.process(twoVoices()); });
    EXPECT_EQ(error.kind(), OfflineDiarizationError::Kind::invalidConfiguration);
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(manager.hasModels());
}

TEST(OfflineDiarizerManager, PreparesModelsOnceWithOneFallbackAndForcedPurge) {
    testsupport::TemporaryDirectory base;
    // Given in a roundabout form, used in its standard one.
    const fs::path folderGiven = base.path() / "unused" / "..";
    const fs::path folderUsed = folderGiven.lexically_normal();
    int loads = 0;
    int failures = 0;
    OfflineDiarizerManager::Dependencies dependencies;
    dependencies.loadModels = [&](const fs::path& folder) -> OfflineDiarizerModels {
        EXPECT_EQ(folder, folderUsed);
        ++loads;
        if (failures > 0) {
            --failures;
            throw platform::Error("load " + std::to_string(loads) + " failed");
        }
        return tinyModels();
    };
    dependencies.defaultModelsDirectory = folderGiven;
    OfflineDiarizerManager manager(offlinetests::tinyConfig(), dependencies);

    {
        // The first process call prepares the models: the first load fails, the fallback after a
        // purge succeeds.
        testsupport::CapturingLog log;
        failures = 1;
        base.write("speaker-diarization/stale.bin", "x");
        manager.process(twoVoices());
        EXPECT_EQ(loads, 2);
        EXPECT_FALSE(fs::exists(base.path() / "speaker-diarization"));
        EXPECT_TRUE(log.contains("Initial offline diarizer model load failed: load 1 failed"));
        EXPECT_TRUE(log.contains("Attempting fallback download and compilation"));
        EXPECT_TRUE(log.contains("Offline diarizer models initialized"));
        EXPECT_TRUE(log.contains("Segmentation model prewarmed in "));
        EXPECT_TRUE(log.contains("Embedding stack prewarmed in "));
        EXPECT_TRUE(log.contains("Fallback download + compile completed in 0.25s at " + folderUsed.string()));
    }
    {
        testsupport::CapturingLog log;
        manager.prepareModels();
        EXPECT_EQ(loads, 2);
        EXPECT_TRUE(log.contains("Offline diarizer models already prepared; skipping load"));
    }
    {
        testsupport::CapturingLog log;
        base.write("speaker-diarization/stale.bin", "x");
        manager.prepareModels(folderGiven, std::nullopt, true);
        EXPECT_EQ(loads, 3);
        EXPECT_FALSE(fs::exists(base.path() / "speaker-diarization"));
        EXPECT_TRUE(log.contains("Offline diarizer models loaded from " + folderUsed.string()));
    }
    {
        // Both attempts fail: the second error is thrown, the installed models stay.
        testsupport::CapturingLog log;
        failures = 2;
        const auto error = thrownError<platform::Error>([&] { manager.prepareModels(folderGiven, std::nullopt, true); });
        EXPECT_EQ(error.description(), "load 5 failed");
        EXPECT_TRUE(log.contains("Fallback offline diarizer model load failed: load 5 failed"));
        EXPECT_TRUE(manager.hasModels());
    }
}

TEST(OfflineDiarizerManager, AStageFailureOrStopEndsBothStagesAndIsThrown) {
    const auto& tiny = tinyModels();
    auto brokenSegmentation = tiny;
    brokenSegmentation.segmentationModel =
        failingModel("audio", {std::nullopt, 1, 160}, {{1, 32}, {1, 1}, {160, 160}}, "log_probs", "segmentation broke");
    auto brokenEmbedding = tiny;
    brokenEmbedding.embeddingModel = offlinetests::scriptedModel(
        {{"fbank_features", offlinetests::constraint({1, 10, 16})}, {"weights", offlinetests::constraint({1, 10})}},
        {{"embedding", platform::ml::FeatureType::multiArray}},
        [](const platform::ml::FeatureProvider&) -> std::map<std::string, platform::ml::FeatureValue> {
            throw platform::Error("embedding broke");
        });
    // A long recording, so the segmentation is still running when the embedding stage fails.
    const std::vector<float> long_ = offlinetests::offsets(160 * 200, {{0, 160 * 200, 1.0f}});

    for (const auto& [models, message] :
         {std::pair{brokenSegmentation, "segmentation broke"}, std::pair{brokenEmbedding, "embedding broke"}}) {
        SCOPED_TRACE(message);
        auto manager = managerWith(models);
        std::atomic<bool> returned = false;
        std::atomic<bool> lateProgress = false;
        const auto error = thrownError<platform::Error>([&] {
            manager->process(long_, [&](int, int) {
                if (returned) lateProgress = true;
            });
        });
        returned = true;
        EXPECT_EQ(error.description(), message);
        EXPECT_FALSE(lateProgress);
    }

    // The caller's stop, here after the third window.
    auto manager = managerWith(tiny);
    std::stop_source stop;
    int windows = 0;
    EXPECT_THROW(manager->process(
                     long_,
                     [&](int done, int) {
                         windows = done;
                         if (done == 3) stop.request_stop();
                     },
                     stop.get_token()),
                 platform::concurrency::CancellationError);
    EXPECT_LT(windows, 400);
}

TEST(OfflineDiarizerManager, ExportsEveryEmbeddingOrFailsAfterClustering) {
    testsupport::TemporaryDirectory folder;
    auto config = offlinetests::tinyConfig();
    config.export_.embeddingsPath = (folder.path() / "embeddings.json").string();
    auto manager = managerWith(tinyModels(), config);
    manager->process(twoVoices());
    const auto records = korvane::EmbeddingExportPayload::decode(platform::sys::readFile(folder.path() / "embeddings.json"));
    EXPECT_FALSE(records.empty());
    std::set<int> clusters;
    for (const auto& r : records) clusters.insert(r.cluster);
    EXPECT_EQ(clusters, (std::set<int>{0, 1}));

    config.export_.embeddingsPath = (folder.path() / "missing" / "embeddings.json").string();
    auto failing = managerWith(tinyModels(), config);
    EXPECT_THROW(failing->process(twoVoices()), platform::SystemError);
}

TEST(OfflineDiarizerManager, FileEntryRemovesItsTemporaryFileOnEveryPath) {
    testsupport::TemporaryDirectory folder, temporary;
    testsupport::ScopedEnvironment environment;
    environment.set("TMPDIR", temporary.path().string());
    const auto wav = folder.path() / "two-voices.wav";
    writeWav(wav, twoVoices(), offlinetests::tinySampleRate);

    auto manager = managerWith(tinyModels());
    const auto result = manager->process(wav);
    EXPECT_LE(errorRate(result, {{"A", 0, 3}, {"B", 3, 6}}), 0.05);
    EXPECT_GT(result.timings->audioLoadingSeconds(), 0);
    EXPECT_TRUE(fs::is_empty(temporary.path()));

    // Silence fails after the conversion; the file goes all the same.
    writeWav(wav, std::vector<float>(480, 0.0f), offlinetests::tinySampleRate);
    EXPECT_THROW(manager->process(wav), OfflineDiarizationError);
    EXPECT_TRUE(fs::is_empty(temporary.path()));
    // A file that cannot be read fails in the conversion.
    EXPECT_THROW(manager->process(folder.path() / "missing.wav"), korvane::AudioSourceError);
    EXPECT_TRUE(fs::is_empty(temporary.path()));
}
