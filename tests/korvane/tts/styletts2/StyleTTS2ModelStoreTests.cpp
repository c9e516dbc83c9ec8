#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "StyleTTS2HubFixture.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "korvane/tts/styletts2/assets/StyleTTS2ModelStore.h"
#include "korvane/tts/styletts2/assets/StyleTTS2ResourceDownloader.h"
#include "platform/ml/Model.h"
#include "support/ThrownError.h"

namespace styletts2tests {

namespace {

namespace fs = std::filesystem;
using korvane::StyleTTS2Error;
using korvane::StyleTTS2ModelStore;
using Units = platform::ml::ComputeUnits;
using Accessor = std::shared_ptr<platform::ml::Model> (StyleTTS2ModelStore::*)() const;

// The accessors in load order, with their bundles.
const std::vector<std::pair<Accessor, std::string>> stages = {
    {&StyleTTS2ModelStore::textEncoder, "text_encoder_fp16.mlmodelc"},
    {&StyleTTS2ModelStore::bert, "bert_fp16.mlmodelc"},
    {&StyleTTS2ModelStore::refEncoder, "ref_encoder_fp16.mlmodelc"},
    {&StyleTTS2ModelStore::fusedDiffusionSampler, "fused_diffusion_sampler_fp16.mlmodelc"},
    {&StyleTTS2ModelStore::durationPredictor, "duration_predictor_fp16.mlmodelc"},
    {&StyleTTS2ModelStore::fusedF0nHarSource, "fused_f0n_har_source.mlmodelc"},
    {&StyleTTS2ModelStore::decoderPre, "decoder_pre_fp16.mlmodelc"},
    {&StyleTTS2ModelStore::decoderUpsample, "decoder_upsample_fp16.mlmodelc"},
};

template <typename Call>
StyleTTS2Error thrown(Call&& call) {
    return testsupport::thrownError<StyleTTS2Error>(std::forward<Call>(call));
}

// The token length a BERT or sampler model takes.
std::size_t paddedLength(const platform::ml::Model& model, const std::string& input) {
    return *model.description().input(input)->multiArrayConstraint->shape.at(1);
}

}  // namespace

class StyleTTS2ModelStoreTest : public StyleTTS2HubTest {
protected:
    // The real downloader, its calls counted; a clock that moves 1.234 s between readings.
    StyleTTS2ModelStore::Dependencies dependencies() {
        StyleTTS2ModelStore::Dependencies d;
        d.ensureDefaultModels = [this](const std::optional<fs::path>& folder, std::stop_token stop) {
            ++defaultRequests;
            return korvane::StyleTTS2ResourceDownloader::ensureDefaultModels(folder, {}, std::move(stop));
        };
        d.now = [this] { return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(1234 * readings++); };
        return d;
    }

    int defaultRequests = 0;
    int readings = 0;
};

TEST_F(StyleTTS2ModelStoreTest, LoadsTheEightStagesOnce) {
    StyleTTS2ModelStore store(cache.path(), Units::all, dependencies());
    store.loadIfNeeded();
    EXPECT_EQ(store.repoDir(), modelFolder());
    EXPECT_TRUE(logged("Loading StyleTTS2 CoreML models from " + modelFolder().string() + "\u2026"));
    for (const auto& [accessor, bundle] : stages) {
        EXPECT_NE((store.*accessor)(), nullptr) << bundle;
        EXPECT_TRUE(logged("Loaded " + bundle));
    }
    EXPECT_TRUE(logged("StyleTTS2 default models loaded in 1.23s"));
    for (const auto& entry : log.entries())
        if (entry.message.starts_with("Loaded ")) {
            EXPECT_EQ(entry.category, "StyleTTS2ModelStore") << entry.message;
        }

    log.clear();
    hub.clearRequests();
    store.loadIfNeeded();
    EXPECT_EQ(defaultRequests, 1);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(StyleTTS2ModelStoreTest, ChoosesComputeUnitsPerStage) {
    const std::vector<Units> fixed = {Units::cpuOnly, Units::all,     Units::cpuAndGPU,          Units::all,
                                      Units::cpuOnly, Units::cpuOnly, Units::cpuAndNeuralEngine, Units::cpuOnly};
    const struct {
        Units preference;
        std::vector<Units> expected;
        Units buckets;
    } cases[] = {
        {Units::cpuOnly, std::vector<Units>(8, Units::cpuOnly), Units::cpuOnly},
        {Units::cpuAndGPU, fixed, Units::all},
        {Units::all, fixed, Units::all},
        {Units::cpuAndNeuralEngine, fixed, Units::all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.preference));
        StyleTTS2ModelStore store(cache.path(), c.preference, dependencies());
        store.loadIfNeeded();
        for (std::size_t i = 0; i < stages.size(); ++i)
            EXPECT_EQ((store.*stages[i].first)()->configuration().computeUnits, c.expected[i]) << stages[i].second;
        EXPECT_EQ(store.bertModel(100)->configuration().computeUnits, c.buckets);
        EXPECT_EQ(store.samplerModel(200)->configuration().computeUnits, c.buckets);
    }
}

TEST_F(StyleTTS2ModelStoreTest, PicksTheModelForATokenCount) {
    StyleTTS2ModelStore store(cache.path(), Units::all, dependencies());
    store.loadIfNeeded();
    for (std::int64_t count : {1, 57}) {
        EXPECT_EQ(store.bertModel(count), store.bert());
        EXPECT_EQ(store.samplerModel(count), store.fusedDiffusionSampler());
    }
    const struct {
        std::int64_t tokens;
        std::size_t padded;
    } cases[] = {{58, 64}, {64, 64}, {65, 128}, {128, 128}, {129, 256}, {256, 256}};
    for (const auto& c : cases) {
        EXPECT_EQ(paddedLength(*store.bertModel(c.tokens), "tokens"), c.padded) << c.tokens;
        EXPECT_EQ(paddedLength(*store.samplerModel(c.tokens), "embedding"), c.padded) << c.tokens;
    }
    EXPECT_EQ(thrown([&] { store.bertModel(257); }), StyleTTS2Error::noBucketAvailable(257));
    EXPECT_EQ(thrown([&] { store.samplerModel(1000); }), StyleTTS2Error::noBucketAvailable(1000));

    const struct {
        std::int64_t tokens;
        std::int64_t bucket;
    } buckets[] = {{10, 64}, {-5, 64}, {64, 64}, {65, 128}, {256, 256}};
    for (const auto& b : buckets) EXPECT_EQ(store.resolveBucket(b.tokens), b.bucket) << b.tokens;
    EXPECT_EQ(thrown([&] { store.resolveBucket(257); }), StyleTTS2Error::noBucketAvailable(257));
}

TEST_F(StyleTTS2ModelStoreTest, FetchesAndLoadsABucketOnFirstUse) {
    StyleTTS2ModelStore store(cache.path(), Units::all, dependencies());
    store.loadIfNeeded();
    EXPECT_FALSE(fs::exists(modelFolder() / "bert_fp16_t128.mlmodelc"));

    hub.clearRequests();
    const auto bert = store.bertModel(100);
    EXPECT_TRUE(logged("Fetching StyleTTS2 bucket T=128 (2 bundles)"));
    EXPECT_TRUE(logged("Loaded bert_fp16_t128.mlmodelc"));
    EXPECT_FALSE(hub.requests().empty());
    // The sampler's bundle came with it; loading it needs no request.
    hub.clearRequests();
    store.samplerModel(100);
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(logged("Loaded fused_diffusion_sampler_fp16_t128.mlmodelc"));
    EXPECT_EQ(store.bertModel(120), bert);
}

TEST_F(StyleTTS2ModelStoreTest, RefusesEverythingBeforeALoad) {
    StyleTTS2ModelStore store(cache.path(), Units::all, dependencies());
    for (const auto& [accessor, bundle] : stages)
        EXPECT_EQ(thrown([&, accessor = accessor] { (store.*accessor)(); }), StyleTTS2Error::notInitialized()) << bundle;
    EXPECT_EQ(thrown([&] { store.repoDir(); }), StyleTTS2Error::notInitialized());
    EXPECT_EQ(thrown([&] { store.bertModel(57); }), StyleTTS2Error::notInitialized());
    EXPECT_EQ(thrown([&] { store.samplerModel(58); }), StyleTTS2Error::notInitialized());
    EXPECT_EQ(thrown([&] { store.bertModel(300); }), StyleTTS2Error::noBucketAvailable(300));
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(StyleTTS2ModelStoreTest, KeepsWhatLoadedBeforeAMissingBundle) {
    const fs::path folder = cache / "local";
    testsupport::styletts2::writeDefaultBundles(folder);
    fs::remove_all(folder / "fused_f0n_har_source.mlmodelc");
    auto d = dependencies();
    d.ensureDefaultModels = [&](const std::optional<fs::path>&, std::stop_token) {
        ++defaultRequests;
        return folder;
    };
    StyleTTS2ModelStore store(std::nullopt, Units::all, d);
    EXPECT_EQ(thrown([&] { store.loadIfNeeded(); }), StyleTTS2Error::modelFileNotFound("fused_f0n_har_source.mlmodelc"));
    for (std::size_t i = 0; i < stages.size(); ++i) {
        if (i < 5)
            EXPECT_NE((store.*stages[i].first)(), nullptr) << stages[i].second;
        else
            EXPECT_EQ(thrown([&] { (store.*stages[i].first)(); }), StyleTTS2Error::notInitialized()) << stages[i].second;
    }
    // The text encoder is there, so a second load does nothing, even with the bundle back.
    testsupport::styletts2::fusedF0nHarSourceBundle().writeTo(folder);
    store.loadIfNeeded();
    EXPECT_EQ(defaultRequests, 1);
    EXPECT_EQ(thrown([&] { store.fusedF0nHarSource(); }), StyleTTS2Error::notInitialized());

    // unload() makes the next load start over.
    store.unload();
    EXPECT_EQ(store.repoDir(), folder);
    store.loadIfNeeded();
    EXPECT_EQ(defaultRequests, 2);
    EXPECT_NE(store.fusedF0nHarSource(), nullptr);
}

TEST_F(StyleTTS2ModelStoreTest, NamesABundleTheRuntimeCannotLoad) {
    const fs::path folder = cache / "local";
    testsupport::styletts2::writeDefaultBundles(folder);
    std::ofstream(folder / "ref_encoder_fp16.mlmodelc/model.mil") << "not a program";
    std::ofstream(folder / "bert_fp16_t64.mlmodelc") << "a file, not a bundle";
    auto d = dependencies();
    d.ensureDefaultModels = [&](const std::optional<fs::path>&, std::stop_token) { return folder; };
    d.ensureBucket = [](std::int64_t, const fs::path&, std::stop_token) {};
    StyleTTS2ModelStore store(std::nullopt, Units::all, d);

    std::string cause;
    try {
        platform::ml::Model::load(folder / "ref_encoder_fp16.mlmodelc");
    } catch (const std::exception& error) {
        cause = platform::describe(error);
    }
    ASSERT_FALSE(cause.empty());
    EXPECT_EQ(thrown([&] { store.loadIfNeeded(); }).description(),
              "StyleTTS2 model appears corrupted: ref_encoder_fp16.mlmodelc (" + cause + ")");

    const auto bucket = thrown([&] { store.bertModel(60); });
    EXPECT_EQ(bucket.kind(), StyleTTS2Error::Kind::corruptedModel);
    EXPECT_EQ(bucket.detail(), "bert_fp16_t64.mlmodelc");
    EXPECT_EQ(thrown([&] { store.samplerModel(60); }), StyleTTS2Error::modelFileNotFound("fused_diffusion_sampler_fp16_t64.mlmodelc"));
}

TEST_F(StyleTTS2ModelStoreTest, UnloadDropsBucketsToo) {
    StyleTTS2ModelStore store(cache.path(), Units::all, dependencies());
    store.loadIfNeeded();
    const auto before = store.bertModel(64);
    store.unload();
    for (const auto& [accessor, bundle] : stages)
        EXPECT_EQ(thrown([&, accessor = accessor] { (store.*accessor)(); }), StyleTTS2Error::notInitialized()) << bundle;
    EXPECT_EQ(store.repoDir(), modelFolder());
    // The folder is still known, so a bucket loads again without the defaults.
    const auto after = store.bertModel(64);
    EXPECT_NE(after, before);
    EXPECT_EQ(thrown([&] { store.bert(); }), StyleTTS2Error::notInitialized());
}

TEST_F(StyleTTS2ModelStoreTest, PassesOnTheDownloadersError) {
    hub.addFault(testsupport::LoopbackHub::listingPath(repository, "iteration_3/compiled"), testsupport::HubFault::reply(500, "down"));
    StyleTTS2ModelStore store(cache.path(), Units::all, dependencies());
    EXPECT_EQ(thrown([&] { store.loadIfNeeded(); }).kind(), StyleTTS2Error::Kind::downloadFailed);
    EXPECT_EQ(thrown([&] { store.repoDir(); }), StyleTTS2Error::notInitialized());
}

}  // namespace styletts2tests
