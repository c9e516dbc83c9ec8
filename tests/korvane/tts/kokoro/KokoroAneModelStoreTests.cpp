#include <gtest/gtest.h>

#include "KokoroHubFixture.h"
#include "korvane/AssetDownloader.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneModelStore.h"
#include "korvane/tts/kokoro/KokoroAneResourceDownloader.h"
#include "korvane/tts/kokoro/KokoroAneSynthesizer.h"
#include "platform/ml/Model.h"
#include "support/ThrownError.h"

using korvane::KokoroAneComputeUnits;
using korvane::KokoroAneError;
using korvane::KokoroAneModelStore;
using korvane::KokoroAneStage;
using korvane::KokoroAneVariant;
using Units = platform::ml::ComputeUnits;
namespace fs = std::filesystem;

namespace kokorotests {

namespace {

std::string notLoaded(const std::string& name) {
    return "KokoroAne model '" + name + "' not loaded. Call initialize() first.";
}

template <typename Call>
std::string errorText(Call&& call) {
    return testsupport::thrownError<KokoroAneError>(std::forward<Call>(call)).description();
}

}  // namespace

class KokoroAneModelStoreTest : public KokoroHubTest {
protected:
    // The real downloader, counted; a clock that moves 2 ms at every reading.
    KokoroAneModelStore::Dependencies dependencies() {
        KokoroAneModelStore::Dependencies d;
        d.ensureVoicePack = [this](const std::string& voice, const fs::path& folder, KokoroAneVariant variant, std::stop_token stop) {
            ++voiceRequests;
            return korvane::KokoroAneResourceDownloader::ensureVoicePack(voice, folder, variant, std::move(stop));
        };
        d.now = [this] { return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(2 * readings++); };
        return d;
    }

    int voiceRequests = 0;
    int readings = 0;
};

TEST_F(KokoroAneModelStoreTest, LoadsOnceWithEachStagesComputeUnits) {
    const KokoroAneComputeUnits units{Units::cpuOnly, Units::cpuAndGPU, Units::all, Units::cpuAndNeuralEngine,
                                      Units::cpuOnly, Units::cpuAndGPU, Units::all};
    KokoroAneModelStore store(cache.path(), units, KokoroAneVariant::english, dependencies());
    EXPECT_FALSE(store.isLoaded());
    store.loadIfNeeded();
    EXPECT_TRUE(store.isLoaded());

    const fs::path folder = cache / "kokoro-82m-coreml/ANE";
    EXPECT_TRUE(logged("Loading 7 KokoroAne CoreML models from " + folder.string() + "..."));
    EXPECT_TRUE(logged("  loaded KokoroAlbert.mlmodelc in 2 ms"));
    EXPECT_TRUE(logged("  loaded KokoroTail.mlmodelc in 2 ms"));
    EXPECT_TRUE(logged("All 7 KokoroAne models loaded in 0.03s"));
    EXPECT_TRUE(logged("Loaded vocab (5 entries)"));
    EXPECT_TRUE(logged("Loaded voice pack 'af_heart'"));
    for (KokoroAneStage stage : korvane::allKokoroAneStages()) {
        SCOPED_TRACE(korvane::rawValue(stage));
        EXPECT_EQ(store.model(stage)->configuration().computeUnits, units.forStage(stage));
        EXPECT_TRUE(store.model(stage)->configuration().allowLowPrecisionAccumulationOnGPU);
    }

    // Loaded: neither the hub nor the disk is asked again.
    hub.clearRequests();
    log.clear();
    fs::remove_all(cache.path() / "kokoro-82m-coreml");
    store.loadIfNeeded();
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(log.messages().empty());
    EXPECT_FALSE(fs::exists(folder));

    // The loaded parts make speech.
    const auto ids = store.vocabulary().encode("abc");
    EXPECT_EQ(ids, (std::vector<std::int32_t>{0, 1, 2, 3, 0}));
    const auto style = store.voicePack("af_heart").slice(3);
    const auto result = korvane::KokoroAneSynthesizer::synthesize(ids, style.styleS, style.styleTimbre, 1.0f, store);
    EXPECT_EQ(result.samples, testsupport::kokoro::expectedAudio(ids, {1, 1, 2, 3, 1}, style.styleS, style.styleTimbre));
}

TEST_F(KokoroAneModelStoreTest, VoicePacksAreCachedByTheNameGiven) {
    KokoroAneModelStore store(cache.path(), KokoroAneComputeUnits::default_, KokoroAneVariant::mandarin, dependencies());
    EXPECT_EQ(errorText([&] { store.voicePack("zf_001"); }), notLoaded("voice pack (repo not initialized)"));
    EXPECT_EQ(errorText([&] { store.model(KokoroAneStage::noise); }), notLoaded("KokoroNoise.mlmodelc"));
    EXPECT_EQ(errorText([&] { store.vocabulary(); }), notLoaded("vocab.json"));

    store.loadIfNeeded();
    EXPECT_EQ(voiceRequests, 1);
    store.voicePack("zf_001");
    store.voicePack("zf_001");
    EXPECT_EQ(voiceRequests, 1);

    hub.addFile(repository, "ANE-zh/voices/zm_010.bin", testsupport::kokoro::voicePackBytes());
    hub.clearRequests();
    store.voicePack("zm_010");
    store.voicePack("zm_010!");  // another name for the same file
    store.voicePack("zm_010");
    EXPECT_EQ(voiceRequests, 3);
    EXPECT_EQ(fileRequests(), std::vector<std::string>{"ANE-zh/voices/zm_010.bin"});
    EXPECT_TRUE(logged("Loaded voice pack 'zm_010!'"));

    // A pack of another size is refused before it is cached or read.
    hub.addFile(repository, "ANE-zh/voices/zm_bad.bin", "short");
    EXPECT_EQ(testsupport::thrownError<korvane::AssetDownloader::Error>([&] { store.voicePack("zm_bad"); }).kind(),
              korvane::AssetDownloader::Error::Kind::wrongSize);

    store.cleanup();
    EXPECT_FALSE(store.isLoaded());
    EXPECT_EQ(errorText([&] { store.voicePack("zm_010"); }), notLoaded("voice pack (repo not initialized)"));
    hub.clearRequests();
    store.loadIfNeeded();
    EXPECT_TRUE(store.isLoaded());
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(KokoroAneModelStoreTest, MissingBundleFailsAfterTheStagesBeforeIt) {
    testsupport::TemporaryDirectory local;
    const fs::path folder = local / "ANE";
    testsupport::kokoro::writeVariantFolder(folder, {{0, 1}});
    fs::remove_all(folder / "KokoroTail.mlmodelc");
    auto d = dependencies();
    d.ensureModels = [&](KokoroAneVariant, const std::optional<fs::path>&, std::stop_token) { return folder; };
    KokoroAneModelStore store(std::nullopt, KokoroAneComputeUnits::cpuOnly, KokoroAneVariant::english, d);

    EXPECT_EQ(errorText([&] { store.loadIfNeeded(); }), notLoaded("KokoroTail.mlmodelc"));
    EXPECT_TRUE(logged("  loaded KokoroVocoder.mlmodelc in 2 ms"));
    EXPECT_FALSE(store.isLoaded());
    EXPECT_THROW(store.model(KokoroAneStage::albert), KokoroAneError);

    // Everything but the default voice: the store stays loaded and asks for the voice again later.
    testsupport::kokoro::tailBundle().writeTo(folder);
    fs::remove(folder / "af_heart.bin");
    d.ensureVoicePack = [&](const std::string& voice, const fs::path& f, KokoroAneVariant, std::stop_token) {
        ++voiceRequests;
        return f / (voice + ".bin");
    };
    KokoroAneModelStore withoutVoice(std::nullopt, KokoroAneComputeUnits::cpuOnly, KokoroAneVariant::english, d);
    EXPECT_EQ(errorText([&] { withoutVoice.loadIfNeeded(); }),
              "KokoroAne voice pack not found at " + (folder / "af_heart.bin").string() + ".");
    EXPECT_TRUE(withoutVoice.isLoaded());
    withoutVoice.loadIfNeeded();
    EXPECT_EQ(voiceRequests, 1);
    EXPECT_THROW(withoutVoice.voicePack("af_heart"), KokoroAneError);
    EXPECT_EQ(voiceRequests, 2);
}

TEST(KokoroAneComputeUnits, PresetsMatchTheNamedValues) {
    using korvane::TtsComputeUnitPreset;
    const std::pair<TtsComputeUnitPreset, KokoroAneComputeUnits> cases[] = {
        {TtsComputeUnitPreset::default_, KokoroAneComputeUnits::default_},
        {TtsComputeUnitPreset::allAne, KokoroAneComputeUnits::allAne},
        {TtsComputeUnitPreset::cpuAndGpu, KokoroAneComputeUnits::cpuAndGpu},
        {TtsComputeUnitPreset::cpuOnly, KokoroAneComputeUnits::cpuOnly},
    };
    for (const auto& [preset, units] : cases) EXPECT_EQ(KokoroAneComputeUnits::fromPreset(preset), units);
    const KokoroAneComputeUnits expectedDefault{Units::cpuAndNeuralEngine,
                                                Units::cpuAndNeuralEngine,
                                                Units::cpuAndNeuralEngine,
                                                Units::all,
                                                Units::all,
                                                Units::cpuAndNeuralEngine,
                                                Units::all};
    EXPECT_EQ(KokoroAneComputeUnits::default_, expectedDefault);
    EXPECT_EQ(KokoroAneComputeUnits::cpuAndGpu.forStage(KokoroAneStage::tail), Units::cpuAndGPU);
    EXPECT_NE(KokoroAneComputeUnits::allAne, KokoroAneComputeUnits::cpuOnly);
}

}  // namespace kokorotests
