#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include "PocketTtsHubFixture.h"
#include "korvane/AssetDownloader.h"
#include "korvane/ModelNames.h"
#include "korvane/shared/AudioWAV.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsBundle.h"
#include "korvane/tts/pockettts/assets/PocketTtsResourceDownloader.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsModelStore.h"
#include "platform/ml/Model.h"
#include "support/ThrownError.h"

namespace pocketttstests {

namespace {

namespace fs = std::filesystem;
namespace pt = testsupport::pockettts;
using korvane::PocketTTSError;
using korvane::PocketTtsLanguage;
using korvane::PocketTtsLayerKeys;
using korvane::PocketTtsModelStore;
using korvane::PocketTtsPrecision;
using Kind = PocketTtsLayerKeys::ModelKind;
using Lines = std::vector<std::string>;

const std::string encoderNotLoaded = "Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first.";

std::string notFoundText(const std::function<void()>& call) {
    const auto error = testsupport::thrownError<PocketTTSError>(call);
    EXPECT_EQ(error.kind(), PocketTTSError::Kind::modelNotFound);
    return error.description();
}

class PocketTtsModelStoreTest : public PocketTtsHubTest {
protected:
    // A clock that moves 10 ms at every reading.
    PocketTtsModelStore::Dependencies clock() {
        return {[this] { return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(10 * readings++); }};
    }

    // The store's own lines, in order.
    Lines storeLines() const {
        Lines lines;
        for (const auto& entry : log.entries()) {
            if (entry.subsystem == "com.korvane.tts" && entry.category == "PocketTtsModelStore" &&
                entry.type == platform::log::OsLogType::info)
                lines.push_back(entry.message);
        }
        return lines;
    }

    // Every accessor's failure text, in the order synthesis asks.
    static Lines accessorTexts(const PocketTtsModelStore& store) {
        const std::vector<std::function<void()>> accessors = {
            [&] { store.constants(); },           [&] { store.condStep(); },        [&] { store.flowlmStep(); },
            [&] { store.flowDecoder(); },         [&] { store.mimiDecoder(); },     [&] { store.condStepLayerKeys(); },
            [&] { store.flowLMStepLayerKeys(); }, [&] { store.mimiDecoderKeys(); }, [&] { store.repoDir(); },
        };
        Lines texts;
        for (const auto& accessor : accessors) texts.push_back(notFoundText(accessor));
        return texts;
    }

    int readings = 0;
};

const Lines notLoadedTexts = {
    "Model PocketTTS constants not loaded not found",
    "Model PocketTTS cond_step model not loaded not found",
    "Model PocketTTS flowlm_step model not loaded not found",
    "Model PocketTTS flow_decoder model not loaded not found",
    "Model PocketTTS mimi_decoder model not loaded not found",
    "Model PocketTTS cond_step layer keys not discovered not found",
    "Model PocketTTS flowlm_step layer keys not discovered not found",
    "Model PocketTTS mimi_decoder keys not discovered not found",
    "Model PocketTTS repository not loaded not found",
};

TEST_F(PocketTtsModelStoreTest, ANewStoreHoldsNothingAndNamesEachMissingPiece) {
    PocketTtsModelStore store(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16);
    EXPECT_EQ(store.language(), PocketTtsLanguage::english);
    EXPECT_EQ(store.precision(), PocketTtsPrecision::fp16);
    EXPECT_EQ(accessorTexts(store), notLoadedTexts);
    EXPECT_EQ(notFoundText([&] { store.voiceData("alba"); }), "Model PocketTTS repository not loaded not found");
    EXPECT_EQ(notFoundText([&] { store.mimiEncoder(); }), "Model " + encoderNotLoaded + " not found");
    const std::vector<float> samples(24000, 0.5f);
    EXPECT_EQ(notFoundText([&] { store.cloneVoice(samples); }), "Model " + encoderNotLoaded + " not found");
    EXPECT_EQ(notFoundText([&] { store.cloneVoice(cache / "recording.wav"); }), "Model " + encoderNotLoaded + " not found");
    EXPECT_FALSE(store.isMimiEncoderAvailable());
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(PocketTtsModelStoreTest, LoadsThePackOnceIntoTheHomeCache) {
    PocketTtsModelStore store(PocketTtsLanguage::english, std::nullopt, PocketTtsPrecision::fp16, clock());
    store.loadIfNeeded();
    EXPECT_EQ(storeLines(), (Lines{"Loading PocketTTS CoreML models (language=english, precision=fp16)...", "Loaded cond_step.mlmodelc",
                                   "Loaded flowlm_step.mlmodelc", "Loaded flow_decoder.mlmodelc", "Loaded mimi_decoder.mlmodelc",
                                   "All PocketTTS models loaded in 0.01s", "PocketTTS constants loaded"}));

    const fs::path root = home / ".cache/korvane/Models/pocket-tts/v2/english";
    EXPECT_EQ(store.repoDir(), root);
    for (const auto& model : {store.condStep(), store.flowlmStep(), store.flowDecoder(), store.mimiDecoder()})
        EXPECT_EQ(model->configuration().computeUnits, platform::ml::ComputeUnits::cpuAndGPU);
    EXPECT_EQ(store.condStepLayerKeys(), pt::tinyLayerKeys(6, Kind::cond));
    EXPECT_EQ(store.flowLMStepLayerKeys(), pt::tinyLayerKeys(6, Kind::flowlm));
    EXPECT_EQ(store.mimiDecoderKeys().audioOutput, pt::audioOutputName);
    EXPECT_EQ(store.constants()->bosEmbedding, pt::smallConstantsPack().bosEmbedding);
    EXPECT_TRUE(store.constants()->bosBeforeVoice);

    // Loaded: neither the hub nor the disk is asked again.
    hub.clearRequests();
    log.clear();
    fs::remove_all(home / ".cache");
    store.loadIfNeeded();
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(store.repoDir(), root);
}

TEST_F(PocketTtsModelStoreTest, PrecisionPicksTheStepModelAndNeverOpensTheOther) {
    for (const auto precision : {PocketTtsPrecision::fp16, PocketTtsPrecision::int8}) {
        SCOPED_TRACE(std::string(korvane::name(precision)));
        const fs::path directory = cache / korvane::name(precision);
        const fs::path root = korvane::PocketTtsResourceDownloader::ensureModels(PocketTtsLanguage::english, directory, precision);
        // The other variant, unloadable, back in the pack folder.
        const auto other = precision == PocketTtsPrecision::fp16 ? PocketTtsPrecision::int8 : PocketTtsPrecision::fp16;
        const fs::path broken = root / korvane::ModelNames::PocketTTS::flowlmStepFile(other);
        fs::create_directories(broken);
        std::ofstream(broken / "coremldata.bin") << "header";
        std::ofstream(broken / "model.mil") << "not a program";

        log.clear();
        PocketTtsModelStore store(PocketTtsLanguage::english, directory, precision);
        store.loadIfNeeded();
        const auto lines = storeLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Loaded " + std::string(korvane::ModelNames::PocketTTS::flowlmStepFile(precision))),
                  lines.end());
        EXPECT_EQ(store.flowLMStepLayerKeys(), pt::tinyLayerKeys(6, Kind::flowlm));
    }
}

TEST_F(PocketTtsModelStoreTest, VoicesAreFetchedOnceAndKeptUnderTheNameAsAsked) {
    PocketTtsModelStore store(PocketTtsLanguage::french24L, cache.path(), PocketTtsPrecision::int8);
    store.loadIfNeeded();
    EXPECT_EQ(store.condStepLayerKeys(), pt::tinyLayerKeys(24, Kind::cond));
    serveVoice("v2/french_24l", "alba", 24);

    hub.clearRequests();
    const auto first = store.voiceData("alba");
    const auto second = store.voiceData("alba");
    EXPECT_EQ(fileRequests(), Lines{"v2/french_24l/constants_bin/alba.safetensors"});
    EXPECT_EQ(*first, *second);
    ASSERT_TRUE(first->cacheSnapshot);
    EXPECT_EQ(first->cacheSnapshot->layers.size(), 24u);

    // Another spelling of the same file is another entry, read from disk.
    hub.clearRequests();
    EXPECT_EQ(*store.voiceData("al.ba"), *first);
    EXPECT_TRUE(hub.requests().empty());

    // A failure is not kept.
    EXPECT_THROW(store.voiceData("marius"), korvane::AssetDownloader::Error);
    serveVoice("v2/french_24l", "marius", 24);
    EXPECT_TRUE(store.voiceData("marius")->cacheSnapshot);
}

TEST_F(PocketTtsModelStoreTest, OverlappingCallsFetchOnce) {
    PocketTtsModelStore store(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16);
    const std::string listing = testsupport::LoopbackHub::listingPath(repository, "v2/english");
    hub.addFault(listing, testsupport::HubFault::delayed(std::chrono::milliseconds(100)));
    {
        std::jthread a([&] { store.loadIfNeeded(); });
        std::jthread b([&] { store.loadIfNeeded(); });
    }
    EXPECT_EQ(hub.requestsTo(listing).size(), 1u);

    serveVoice("v2/english", "alba");
    const std::string voice = testsupport::LoopbackHub::filePath(repository, "v2/english/constants_bin/alba.safetensors");
    hub.addFault(voice, testsupport::HubFault::delayed(std::chrono::milliseconds(100)));
    std::shared_ptr<const korvane::PocketTtsVoiceData> first, second;
    {
        std::jthread a([&] { first = store.voiceData("alba"); });
        std::jthread b([&] { second = store.voiceData("alba"); });
    }
    EXPECT_EQ(hub.requestsTo(voice).size(), 1u);
    EXPECT_EQ(first, second);
}

TEST_F(PocketTtsModelStoreTest, AFailedLoadLeavesTheStoreAsItWasAndIsRetried) {
    const struct {
        const char* name;
        PocketTtsLanguage language;
        std::function<void(const fs::path&)> spoil;
        PocketTtsLayerKeys::DiscoveryError::Kind failure;
    } cases[] = {
        {"step model without the end-of-speech output", PocketTtsLanguage::english,
         [](const fs::path& root) {
             pt::flowLmStepBundle({6, 100000, {pt::eosOutputName}}).writeTo(root);
         },
         PocketTtsLayerKeys::DiscoveryError::Kind::missingFlowLMOutputs},
        {"24-layer pack with 6-layer step models", PocketTtsLanguage::french24L,
         [](const fs::path& root) {
             pt::condStepBundle({6, 100000, {}}).writeTo(root);
         },
         PocketTtsLayerKeys::DiscoveryError::Kind::shapeMismatch},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path directory = cache / std::to_string(i);
        const fs::path root = korvane::PocketTtsResourceDownloader::ensureModels(c.language, directory, PocketTtsPrecision::fp16);
        c.spoil(root);

        PocketTtsModelStore store(c.language, directory, PocketTtsPrecision::fp16);
        const auto error = testsupport::thrownError<PocketTtsLayerKeys::DiscoveryError>([&] { store.loadIfNeeded(); });
        EXPECT_EQ(error.kind(), c.failure);
        EXPECT_EQ(accessorTexts(store), notLoadedTexts);
        EXPECT_FALSE(store.isMimiEncoderAvailable());

        // Mended on disk: the next load starts again and succeeds.
        fs::remove_all(root);
        store.loadIfNeeded();
        EXPECT_EQ(store.repoDir(), root);
        EXPECT_EQ(store.condStepLayerKeys().cacheKeys.size(), static_cast<std::size_t>(korvane::transformerLayers(c.language)));
    }

    // A hub that cannot be reached.
    PocketTtsModelStore store(PocketTtsLanguage::english, cache / "unreachable", PocketTtsPrecision::fp16);
    korvane::ModelRegistry::setBaseURL("http://127.0.0.1:1");
    EXPECT_THROW(store.loadIfNeeded(), platform::Error);
    EXPECT_EQ(accessorTexts(store), notLoadedTexts);
    korvane::ModelRegistry::setBaseURL(hub.baseURL());
    store.loadIfNeeded();
    EXPECT_TRUE(store.constants());
}

TEST_F(PocketTtsModelStoreTest, ClonesWithTheEncoderLoadedOnDemand) {
    PocketTtsModelStore store(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16, clock());
    store.loadMimiEncoderIfNeeded();
    EXPECT_EQ(storeLines(), (Lines{"Loading Mimi encoder for voice cloning...", "Mimi encoder loaded in 0.01s"}));
    EXPECT_EQ(store.mimiEncoder()->configuration().computeUnits, platform::ml::ComputeUnits::cpuAndGPU);
    // On disk and loaded, but the store has no pack folder yet.
    EXPECT_FALSE(store.isMimiEncoderAvailable());

    const std::vector<float> samples(36000, 0.5f);
    const auto fromSamples = store.cloneVoice(samples);
    EXPECT_EQ(fromSamples.promptLength, 19);
    const auto wav = korvane::AudioWAV::data(samples, 24000);
    const fs::path recording = cache.write("recording.wav", std::string(wav.begin(), wav.end()));
    EXPECT_EQ(store.cloneVoice(recording).promptLength, 19);

    hub.clearRequests();
    store.loadMimiEncoderIfNeeded();
    EXPECT_TRUE(hub.requests().empty());
    store.loadIfNeeded();
    EXPECT_TRUE(store.isMimiEncoderAvailable());
}

TEST_F(PocketTtsModelStoreTest, AnEncoderThatCannotBeHadLeavesCloningUnavailable) {
    testsupport::LoopbackHub empty;
    empty.addDirectory(repository, "mimi_encoderv2.mlmodelc");
    korvane::ModelRegistry::setBaseURL(empty.baseURL());
    PocketTtsModelStore store(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16);
    EXPECT_THROW(store.loadMimiEncoderIfNeeded(), PocketTTSError);
    EXPECT_EQ(notFoundText([&] { store.mimiEncoder(); }), "Model " + encoderNotLoaded + " not found");

    korvane::ModelRegistry::setBaseURL(hub.baseURL());
    store.loadMimiEncoderIfNeeded();
    EXPECT_TRUE(store.mimiEncoder());
}

}  // namespace

}  // namespace pocketttstests
