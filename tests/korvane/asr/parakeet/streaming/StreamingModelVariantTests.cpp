#include <gtest/gtest.h>

#include "korvane/asr/parakeet/streaming/StreamingModelVariant.h"
#include "korvane/asr/parakeet/streaming/eou/StreamingEouAsrManager.h"
#include "korvane/asr/parakeet/streaming/nemotron/StreamingNemotronAsrManager.h"
#include "support/CapturingLog.h"

using korvane::NemotronChunkSize;
using korvane::StreamingChunkSize;
using korvane::StreamingEngineFamily;
using korvane::StreamingModelVariant;

TEST(StreamingModelVariant, TableOfVariants) {
    struct Row {
        StreamingModelVariant variant;
        const char* raw;
        const char* display;
        korvane::Repo repo;
        StreamingEngineFamily family;
        std::optional<StreamingChunkSize> eou;
        std::optional<NemotronChunkSize> nemotron;
    };
    const Row rows[] = {
        {StreamingModelVariant::parakeetEou160ms, "parakeet-eou-160ms", "Parakeet EOU 120M (160ms)", korvane::Repo::parakeetEou160,
         StreamingEngineFamily::parakeetEou, StreamingChunkSize::ms160, std::nullopt},
        {StreamingModelVariant::parakeetEou320ms, "parakeet-eou-320ms", "Parakeet EOU 120M (320ms)", korvane::Repo::parakeetEou320,
         StreamingEngineFamily::parakeetEou, StreamingChunkSize::ms320, std::nullopt},
        {StreamingModelVariant::parakeetEou1280ms, "parakeet-eou-1280ms", "Parakeet EOU 120M (1280ms)", korvane::Repo::parakeetEou1280,
         StreamingEngineFamily::parakeetEou, StreamingChunkSize::ms1280, std::nullopt},
        {StreamingModelVariant::nemotron560ms, "nemotron-560ms", "Nemotron 0.6B (560ms)", korvane::Repo::nemotronStreaming560,
         StreamingEngineFamily::nemotron, std::nullopt, NemotronChunkSize::ms560},
        {StreamingModelVariant::nemotron1120ms, "nemotron-1120ms", "Nemotron 0.6B (1120ms)", korvane::Repo::nemotronStreaming1120,
         StreamingEngineFamily::nemotron, std::nullopt, NemotronChunkSize::ms1120},
    };
    const auto all = korvane::allStreamingModelVariants();
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.raw);
        EXPECT_EQ(all[i], r.variant);
        EXPECT_EQ(korvane::rawValue(r.variant), r.raw);
        EXPECT_EQ(korvane::streamingModelVariantFromRawValue(r.raw), r.variant);
        EXPECT_EQ(korvane::displayName(r.variant), r.display);
        EXPECT_EQ(korvane::repo(r.variant), r.repo);
        EXPECT_EQ(korvane::engineFamily(r.variant), r.family);
        EXPECT_EQ(korvane::eouChunkSize(r.variant), r.eou);
        EXPECT_EQ(korvane::nemotronChunkSize(r.variant), r.nemotron);
    }
    for (const char* raw : {"nemotron-160ms", "parakeet-eou", "nemotron", "Nemotron-1120ms", ""})
        EXPECT_EQ(korvane::streamingModelVariantFromRawValue(raw), std::nullopt) << raw;
    EXPECT_EQ(korvane::rawValue(StreamingEngineFamily::parakeetEou), "parakeet-eou");
    EXPECT_EQ(korvane::rawValue(StreamingEngineFamily::nemotron), "nemotron");
}

TEST(StreamingModelVariant, CreatesUnloadedManagersOfEachFamily) {
    testsupport::CapturingLog log;
    auto nemotron = korvane::createManager(StreamingModelVariant::nemotron1120ms);
    auto* asNemotron = dynamic_cast<korvane::StreamingNemotronAsrManager*>(nemotron.get());
    ASSERT_NE(asNemotron, nullptr);
    EXPECT_EQ(asNemotron->requestedChunkSize(), NemotronChunkSize::ms1120);
    EXPECT_EQ(asNemotron->mlConfiguration().computeUnits, platform::ml::ComputeUnits::all);
    EXPECT_FALSE(asNemotron->mlConfiguration().allowLowPrecisionAccumulationOnGPU);

    auto small = korvane::createManager(StreamingModelVariant::nemotron560ms,
                                        platform::ml::ModelConfiguration{platform::ml::ComputeUnits::cpuOnly, true});
    auto* asSmall = dynamic_cast<korvane::StreamingNemotronAsrManager*>(small.get());
    ASSERT_NE(asSmall, nullptr);
    EXPECT_EQ(asSmall->requestedChunkSize(), NemotronChunkSize::ms560);
    EXPECT_EQ(asSmall->mlConfiguration().computeUnits, platform::ml::ComputeUnits::cpuOnly);

    struct Eou {
        StreamingModelVariant variant;
        StreamingChunkSize size;
        const char* managerName;  // the manager shows its chunk length: 630 ms for the 320 ms shift
    };
    for (const Eou& e : {Eou{StreamingModelVariant::parakeetEou160ms, StreamingChunkSize::ms160, "Parakeet EOU 120M (160ms)"},
                         Eou{StreamingModelVariant::parakeetEou320ms, StreamingChunkSize::ms320, "Parakeet EOU 120M (630ms)"},
                         Eou{StreamingModelVariant::parakeetEou1280ms, StreamingChunkSize::ms1280, "Parakeet EOU 120M (1280ms)"}}) {
        auto manager = korvane::createManager(e.variant, platform::ml::ModelConfiguration{platform::ml::ComputeUnits::cpuAndGPU, false});
        auto* eou = dynamic_cast<korvane::StreamingEouAsrManager*>(manager.get());
        ASSERT_NE(eou, nullptr);
        EXPECT_EQ(eou->chunkSize(), e.size);
        EXPECT_EQ(eou->eouDebounceMs(), 1280);
        EXPECT_FALSE(eou->debugFeatures());
        EXPECT_EQ(eou->configuration().computeUnits, platform::ml::ComputeUnits::cpuAndGPU);
        EXPECT_EQ(manager->displayName(), e.managerName);
        EXPECT_EQ(manager->getPartialTranscript(), "");
    }
}
