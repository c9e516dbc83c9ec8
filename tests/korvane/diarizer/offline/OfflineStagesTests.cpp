#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "OfflineFixtures.h"
#include "korvane/ModelRegistry.h"
#include "korvane/Repo.h"
#include "korvane/diarizer/offline/core/OfflineDiarizerModels.h"
#include "korvane/diarizer/offline/extraction/OfflineEmbeddingExtractor.h"
#include "korvane/diarizer/offline/segmentation/OfflineSegmentationProcessor.h"
#include "korvane/shared/AudioSampleSource.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/hub/LoopbackHub.h"

using korvane::SegmentationChunk;
using korvane::SegmentationChunkContinuation;
using korvane::TimedEmbedding;

// The two model stages on the tiny model set from the loopback hub, run side by side as the
// offline manager runs them: segmentation on its own thread feeding the stream of windows.
TEST(OfflineStages, StreamedWindowsGiveTheEmbeddingsOfTheFinishedSegmentation) {
    testsupport::ScopedEnvironment environment;
    for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
    testsupport::CapturingLog log;
    testsupport::LoopbackHub hub;
    korvane::ModelRegistry::setBaseURL(hub.baseURL());
    {
        testsupport::TemporaryDirectory published;
        // An embedding model of 13 frames, so every mask is resampled.
        for (const auto& bundle : {offlinetests::segmentationBundle(), offlinetests::fbankBundle(), offlinetests::embeddingBundle(13),
                                   offlinetests::pldaRhoBundle()}) {
            bundle.writeTo(published.path());
        }
        published.write("plda-parameters.json", offlinetests::pldaParametersJson({0.5f, 2.0f}));
        hub.addFolder(korvane::remotePath(korvane::Repo::diarizer), published.path());
    }
    testsupport::TemporaryDirectory cache;
    const auto models = korvane::OfflineDiarizerModels::load(cache.path());

    // Speaker 0 (+1), speaker 1 (−1), both (+2), then silence.
    const auto samples = offlinetests::offsets(960, {{0, 400, 1.0f}, {400, 640, -1.0f}, {640, 720, 2.0f}});
    const korvane::ArrayAudioSampleSource source(samples);
    const auto config = offlinetests::tinyConfig();
    const korvane::OfflineEmbeddingExtractor extractor(models.fbankModel, models.embeddingModel,
                                                       korvane::PLDATransform(models.pldaRhoModel, models.pldaPsi), config);

    platform::concurrency::Channel<SegmentationChunk> stream;
    korvane::SegmentationOutput segmentation;
    std::thread segmenter([&] {
        try {
            segmentation = korvane::OfflineSegmentationProcessor().process(source, *models.segmentationModel, config,
                                                                           [&](const SegmentationChunk& chunk) {
                                                                               stream.send(chunk);
                                                                               return SegmentationChunkContinuation::proceed;
                                                                           });
            stream.finish();
        } catch (...) {
            stream.fail(std::current_exception());
        }
    });
    const auto streamed = extractor.extractEmbeddings(source, stream);
    segmenter.join();
    const auto finished = extractor.extractEmbeddings(samples, segmentation);

    ASSERT_EQ(segmentation.numChunks, 12);
    ASSERT_EQ(streamed.size(), finished.size());
    std::set<int> speakers;
    for (std::size_t i = 0; i < streamed.size(); ++i) {
        const TimedEmbedding &a = streamed[i], &b = finished[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(a.chunkIndex, b.chunkIndex);
        EXPECT_EQ(a.speakerIndex, b.speakerIndex);
        EXPECT_EQ(a.startFrame, b.startFrame);
        EXPECT_EQ(a.endFrame, b.endFrame);
        EXPECT_EQ(a.frameWeights, b.frameWeights);
        EXPECT_EQ(a.startTime, b.startTime);
        EXPECT_EQ(a.endTime, b.endTime);
        EXPECT_EQ(a.embedding256, b.embedding256);
        EXPECT_EQ(a.rho128, b.rho128);
        EXPECT_EQ(a.rho128, offlinetests::expectedRho(a.embedding256));
        speakers.insert(a.speakerIndex);
    }
    // Window 0 holds speaker 0 alone; both voices give embeddings.
    ASSERT_FALSE(streamed.empty());
    EXPECT_EQ(streamed[0].chunkIndex, 0);
    EXPECT_EQ(streamed[0].frameWeights, std::vector<float>(10, 1.0f));
    EXPECT_EQ(std::vector<float>(streamed[0].embedding256.begin() + 13, streamed[0].embedding256.begin() + 23),
              std::vector<float>(10, 1.0f));
    EXPECT_EQ(speakers, (std::set<int>{0, 1}));
}
