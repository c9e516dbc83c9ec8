#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "MagpieTestLog.h"
#include "support/magpie/MagpieTinyRepository.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/assets/MagpieConstantsBundle.h"
#include "korvane/tts/magpie/assets/MagpieModelStore.h"
#include "platform/ml/Model.h"
#include "support/ThrownError.h"

namespace {

namespace fs = std::filesystem;
using korvane::MagpieError;
using korvane::MagpieLanguage;
using korvane::MagpieModelStore;
using korvane::MagpieNanocodecPrecision;
using magpietests::logLines;
using magpietests::TinyRepository;
using platform::ml::ComputeUnits;
using testsupport::thrownError;
using Codec = TinyRepository::Codec;
using Lines = std::vector<std::string>;

// A store over a tiny repository that is already on disk; its clock moves 25 ms per reading.
class MagpieStore : public ::testing::Test {
protected:
    std::unique_ptr<MagpieModelStore> makeStore(MagpieNanocodecPrecision precision, ComputeUnits units = ComputeUnits::all) {
        MagpieModelStore::Dependencies dependencies;
        dependencies.ensureAssets = [this](const std::set<MagpieLanguage>& languages, const std::optional<fs::path>& directory,
                                           bool includePrefill, std::stop_token) {
            ++downloads;
            EXPECT_EQ(languages, std::set<MagpieLanguage>{MagpieLanguage::french});
            EXPECT_EQ(directory, fs::path("/cache"));
            EXPECT_TRUE(includePrefill);
            if (downloadError) throw *downloadError;
            return repository.path();
        };
        dependencies.now = [this] { return clock += std::chrono::milliseconds(25); };
        return std::make_unique<MagpieModelStore>(fs::path("/cache"), units, std::set{MagpieLanguage::french}, precision,
                                                  std::move(dependencies));
    }

    std::string loadErrorText(const std::string& bundle) const {
        try {
            platform::ml::Model::load(repository / bundle);
        } catch (const std::exception& error) {
            return platform::describe(error);
        }
        return "";
    }

    TinyRepository repository;
    testsupport::CapturingLog log;
    std::chrono::steady_clock::time_point clock;
    int downloads = 0;
    std::optional<MagpieError> downloadError;
};

std::string loaded(const std::string& file) {
    return "info Loaded " + file + ".mlmodelc";
}
std::string absent(const std::string& file) {
    return "notice Optional model " + file + ".mlmodelc not present; skipping";
}

TEST_F(MagpieStore, ChoosesTheCodecByPrecisionWithItsFallbacks) {
    const std::string legacyNotice =
        "notice No chunked nanocodec (v2/v3/v4) present; falling back to legacy monolithic CPU-only nanocodec_decoder.mlmodelc "
        "(audibly noisy)";
    struct Case {
        MagpieNanocodecPrecision requested;
        std::vector<Codec> present;
        Lines expected;
        ComputeUnits units;
    };
    const std::vector<Case> cases = {
        {MagpieNanocodecPrecision::fp16,
         {Codec::v2, Codec::v3, Codec::v4},
         {loaded("nanocodec_decoder_v2")},
         ComputeUnits::cpuAndNeuralEngine},
        {MagpieNanocodecPrecision::fp32,
         {Codec::v2, Codec::v4},
         {absent("nanocodec_decoder_v3"), "warning Requested fp32 nanocodec absent; trying fp32Pal (nanocodec_decoder_v4.mlmodelc)",
          loaded("nanocodec_decoder_v4")},
         ComputeUnits::cpuOnly},
        {MagpieNanocodecPrecision::fp32Pal,
         {Codec::v2},
         {absent("nanocodec_decoder_v4"), "warning Requested fp32Pal nanocodec absent; trying fp32 (nanocodec_decoder_v3.mlmodelc)",
          absent("nanocodec_decoder_v3"), "warning Requested fp32Pal nanocodec absent; trying fp16 (nanocodec_decoder_v2.mlmodelc)",
          loaded("nanocodec_decoder_v2")},
         ComputeUnits::cpuAndNeuralEngine},
        {MagpieNanocodecPrecision::fp16,
         {Codec::legacy},
         {absent("nanocodec_decoder_v2"), "warning Requested fp16 nanocodec absent; trying fp32Pal (nanocodec_decoder_v4.mlmodelc)",
          absent("nanocodec_decoder_v4"), "warning Requested fp16 nanocodec absent; trying fp32 (nanocodec_decoder_v3.mlmodelc)",
          absent("nanocodec_decoder_v3"), legacyNotice, loaded("nanocodec_decoder")},
         ComputeUnits::cpuOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.requested)));
        for (const auto codec : {Codec::v2, Codec::v3, Codec::v4, Codec::legacy})
            fs::remove_all(repository / (TinyRepository::codecFile(codec) + ".mlmodelc"));
        for (const auto codec : c.present) repository.codec(codec);
        log.clear();
        auto store = makeStore(c.requested);
        store->loadIfNeeded();
        EXPECT_EQ(logLines(log, "MagpieModelStore", "nanocodec"), c.expected);
        EXPECT_EQ(store->nanocodecDecoder()->configuration().computeUnits, c.units);
    }
}

TEST_F(MagpieStore, AChunkedCodecThatFailsToLoadIsSkipped) {
    repository.codec(Codec::v2).brokenBundle("nanocodec_decoder_v3.mlmodelc");
    auto store = makeStore(MagpieNanocodecPrecision::fp32);
    store->loadIfNeeded();
    EXPECT_EQ(
        logLines(log, "MagpieModelStore", "nanocodec"),
        (Lines{"warning Failed to load optional nanocodec_decoder_v3.mlmodelc: " + loadErrorText("nanocodec_decoder_v3.mlmodelc"),
               "warning Requested fp32 nanocodec absent; trying fp32Pal (nanocodec_decoder_v4.mlmodelc)", absent("nanocodec_decoder_v4"),
               "warning Requested fp32 nanocodec absent; trying fp16 (nanocodec_decoder_v2.mlmodelc)", loaded("nanocodec_decoder_v2")}));
}

TEST_F(MagpieStore, LoadsEverythingOnceAndLogsTheSummary) {
    repository.codec(Codec::v3);
    auto store = makeStore(MagpieNanocodecPrecision::fp32);
    store->loadIfNeeded();
    EXPECT_EQ(logLines(log, "MagpieModelStore"), (Lines{"info Loading Magpie CoreML models from " + repository.path().string() + "\u2026",
                                                        loaded("text_encoder"), loaded("decoder_step"), loaded("nanocodec_decoder_v3"),
                                                        absent("decoder_prefill"), "info Magpie models loaded in 0.03s (prefill absent)"}));
    EXPECT_FALSE(store->hasDecoderPrefill());
    EXPECT_EQ(thrownError<MagpieError>([&] { store->decoderPrefill(); }), MagpieError::notInitialized());
    EXPECT_EQ(store->constants()->config.dModel, 8);
    EXPECT_EQ(store->constants()->textEosId, TinyRepository::textEosId);
    EXPECT_NO_THROW(store->localTransformer());
    EXPECT_EQ(store->repoDir(), repository.path());

    log.clear();
    store->loadIfNeeded();
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(MagpieStore, ModelsRunOnTheUnitsChosenForThem) {
    repository.codec(Codec::v2).prefill();
    for (const auto units : {ComputeUnits::all, ComputeUnits::cpuOnly, ComputeUnits::cpuAndGPU}) {
        auto store = makeStore(MagpieNanocodecPrecision::fp16, units);
        store->loadIfNeeded();
        const ComputeUnits decoderUnits = units == ComputeUnits::cpuOnly ? ComputeUnits::cpuOnly : ComputeUnits::cpuAndNeuralEngine;
        EXPECT_EQ(store->textEncoder()->configuration().computeUnits, units);
        EXPECT_EQ(store->decoderPrefill()->configuration().computeUnits, units);
        EXPECT_EQ(store->decoderStep()->configuration().computeUnits, decoderUnits);
        EXPECT_EQ(store->nanocodecDecoder()->configuration().computeUnits, decoderUnits);
    }
    EXPECT_TRUE(log.hasMessage("Magpie models loaded in 0.03s (prefill present)"));
}

TEST_F(MagpieStore, RequiredFilesFailTheLoadAndTheNextCallTriesAgain) {
    auto store = makeStore(MagpieNanocodecPrecision::fp32);
    EXPECT_EQ(thrownError<MagpieError>([&] { store->loadIfNeeded(); }), MagpieError::modelFileNotFound("nanocodec_decoder.mlmodelc"));
    // What loaded before the failure stays; the store does not count as loaded.
    EXPECT_NO_THROW(store->textEncoder());
    EXPECT_EQ(thrownError<MagpieError>([&] { store->constants(); }), MagpieError::notInitialized());

    repository.codec(Codec::legacy);
    store->loadIfNeeded();
    EXPECT_EQ(downloads, 2);
    EXPECT_NO_THROW(store->localTransformer());

    repository.brokenBundle("decoder_step.mlmodelc");
    auto broken = makeStore(MagpieNanocodecPrecision::fp32);
    EXPECT_EQ(thrownError<MagpieError>([&] { broken->loadIfNeeded(); }),
              MagpieError::corruptedModel("decoder_step.mlmodelc", loadErrorText("decoder_step.mlmodelc")));
    fs::remove_all(repository / "text_encoder.mlmodelc");
    EXPECT_EQ(thrownError<MagpieError>([&] { broken->loadIfNeeded(); }), MagpieError::modelFileNotFound("text_encoder.mlmodelc"));

    downloadError = MagpieError::downloadFailed("offline");
    auto offline = makeStore(MagpieNanocodecPrecision::fp32);
    EXPECT_EQ(thrownError<MagpieError>([&] { offline->loadIfNeeded(); }), *downloadError);
    EXPECT_EQ(thrownError<MagpieError>([&] { offline->repoDir(); }), MagpieError::notInitialized());
}

TEST_F(MagpieStore, UnloadKeepsTheRepositoryFolder) {
    repository.codec(Codec::v3);
    auto store = makeStore(MagpieNanocodecPrecision::fp32);
    store->loadIfNeeded();
    store->unload();
    EXPECT_EQ(store->repoDir(), repository.path());
    for (const auto& accessor : std::vector<std::function<void()>>{[&] { store->textEncoder(); }, [&] { store->decoderStep(); },
                                                                   [&] { store->nanocodecDecoder(); }, [&] { store->constants(); },
                                                                   [&] { store->localTransformer(); }}) {
        EXPECT_EQ(thrownError<MagpieError>(accessor), MagpieError::notInitialized());
    }
    store->loadIfNeeded();
    EXPECT_EQ(downloads, 2);
    EXPECT_NO_THROW(store->nanocodecDecoder());
}

}  // namespace
