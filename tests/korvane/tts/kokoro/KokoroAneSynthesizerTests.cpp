#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneSynthesizer.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/ml/Model.h"
#include "platform/ml/ModelError.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/kokoro/KokoroStagePrograms.h"
#include "support/ml/TinyBundle.h"

using korvane::KokoroAneError;
using korvane::KokoroAneStage;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;
namespace kokoro = testsupport::kokoro;
namespace Synthesizer = korvane::KokoroAneSynthesizer;

namespace {

std::vector<float> style(std::initializer_list<float> head) {
    std::vector<float> values(128, 0.0f);
    std::copy(head.begin(), head.end(), values.begin());
    return values;
}

const std::vector<float> styleS = style({0.5f});
const std::vector<float> styleTimbre = style({2.0f, 0.25f, -1.0f});
constexpr float inf = std::numeric_limits<float>::infinity();

// The stage models of one set of programs, with the stages asked for in order.
class Stages {
public:
    explicit Stages(const kokoro::StagePrograms& programs) {
        kokoro::writeStageBundles(folder.path(), programs);
        for (KokoroAneStage stage : korvane::allKokoroAneStages()) {
            models[stage] = platform::ml::Model::load(folder / std::string(korvane::bundleName(stage)));
        }
    }

    Synthesizer::ModelLookup lookup() {
        return [this](KokoroAneStage stage) {
            requested.push_back(stage);
            const auto found = models.find(stage);
            if (found == models.end()) throw KokoroAneError::modelNotLoaded(std::string(korvane::bundleName(stage)));
            return found->second;
        };
    }

    korvane::KokoroAneSynthesisResult synthesize(const std::vector<std::int32_t>& ids, float speed = 1.0f) {
        return Synthesizer::synthesize(ids, styleS, styleTimbre, speed, lookup());
    }

    testsupport::TemporaryDirectory folder;
    std::map<KokoroAneStage, std::shared_ptr<platform::ml::Model>> models;
    std::vector<KokoroAneStage> requested;
};

std::vector<KokoroAneStage> firstStages(std::size_t count) {
    const auto all = korvane::allKokoroAneStages();
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace

TEST(KokoroAneSynthesizer, DurationsRoundHalfAwayFromZeroAndDriveTheFrames) {
    // Ids 1 to 5 last 0.4, 0.5, 1.5, -3 and 2.5 frames (times the speed); the boundary id 0 lasts 0.
    Stages stages({{0.0f, 0.4f, 0.5f, 1.5f, -3.0f, 2.5f}});
    const std::vector<std::int32_t> ids{0, 1, 2, 3, 4, 5, 0};
    const struct {
        float speed;
        std::vector<std::int32_t> frames;
    } cases[] = {
        {1.0f, {1, 1, 1, 2, 1, 3, 1}},
        {2.0f, {1, 1, 1, 3, 1, 5, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        stages.requested.clear();
        const auto result = stages.synthesize(ids, c.speed);
        std::int64_t frames = 0;
        for (auto f : c.frames) frames += f;
        EXPECT_EQ(result.encoderTokens, 7);
        EXPECT_EQ(result.acousticFrames, frames);
        EXPECT_EQ(result.sampleRate, 24000);
        EXPECT_EQ(result.samples, kokoro::expectedAudio(ids, c.frames, styleS, styleTimbre));
        EXPECT_DOUBLE_EQ(result.durationSeconds(), static_cast<double>(frames * 3) / 24000.0);
        EXPECT_EQ(stages.requested, firstStages(7));
    }
}

TEST(KokoroAneSynthesizer, FloatSixtyFourOutputsAreReadElementByElement) {
    Stages stages({{0.0f, 2.0f, 1.5f}, kokoro::StageVariant::float64Outputs});
    const std::vector<std::int32_t> ids{0, 1, 2, 0};
    EXPECT_EQ(stages.synthesize(ids).samples, kokoro::expectedAudio(ids, {1, 2, 2, 1}, styleS, styleTimbre));
}

TEST(KokoroAneSynthesizer, FrameCapAndUnusableDurationsStopBeforeTheAlignment) {
    const struct {
        const char* name;
        std::vector<float> durations;
        std::vector<std::int32_t> ids;
        const char* error;  // nothing: the utterance passes
    } cases[] = {
        {"exactly the cap", {0, 999}, {0, 1, 1, 0}, nullptr},
        {"one frame over",
         {0, 999, 1000},
         {0, 1, 2, 0},
         "KokoroAne PostAlbert produced T_a=2001 frames > MAX_FRAMES=2000. Chunk the input."},
        // Each infinite duration counts as the largest 32-bit integer; their sum needs 64 bits.
        {"infinite", {0, inf}, {0, 1, 1, 0}, "KokoroAne PostAlbert produced T_a=4294967296 frames > MAX_FRAMES=2000. Chunk the input."},
        {"NaN",
         {0, std::nanf("")},
         {0, 1, 0},
         "KokoroAne stage 'postAlbert' returned unexpected shape (expected finite durations, got nan)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stages stages({c.durations});
        if (!c.error) {
            EXPECT_EQ(stages.synthesize(c.ids).acousticFrames, 2000);
            continue;
        }
        const auto error = testsupport::thrownError<KokoroAneError>([&] { stages.synthesize(c.ids); });
        EXPECT_EQ(error.description(), c.error);
        EXPECT_EQ(stages.requested, firstStages(2));
    }
}

TEST(KokoroAneSynthesizer, StageFailuresNameTheirStage) {
    {
        // Id 5 lies past the two-entry duration table.
        Stages stages({{0.0f, 1.0f}});
        const auto error = testsupport::thrownError<KokoroAneError>([&] { stages.synthesize({0, 5, 0}); });
        EXPECT_EQ(error.kind(), KokoroAneError::Kind::predictionFailed);
        ASSERT_TRUE(error.underlying());
        const auto underlying = testsupport::thrownError<platform::ml::ModelError>([&] { std::rethrow_exception(error.underlying()); });
        EXPECT_EQ(error.description(), "KokoroAne stage 'postAlbert' failed: " + underlying.description());
    }
    {
        Stages stages({{0.0f, 1.0f}, kokoro::StageVariant::missingOutput});
        const auto error = testsupport::thrownError<KokoroAneError>([&] { stages.synthesize({0, 1, 0}); });
        EXPECT_EQ(error.description(), "KokoroAne stage 'prosody' returned unexpected shape (expected MLMultiArray for 'N', got nil).");
    }
    {
        Stages stages({{0.0f, 1.0f}});
        stages.models.erase(KokoroAneStage::tail);
        const auto error = testsupport::thrownError<KokoroAneError>([&] { stages.synthesize({0, 1, 0}); });
        EXPECT_EQ(error.description(), "KokoroAne model 'KokoroTail.mlmodelc' not loaded. Call initialize() first.");
        EXPECT_EQ(stages.requested, firstStages(7));
    }
    {
        Stages stages({{0.0f, 1.0f}});
        const std::vector<std::int32_t> ids{0, 1, 0};
        EXPECT_THROW(Synthesizer::synthesize(ids, style({}), std::vector<float>(127), 1.0f, stages.lookup()), std::invalid_argument);
        EXPECT_TRUE(stages.requested.empty());
    }
}

TEST(KokoroAneSynthesizer, EachStageIsTimedByItsOwnPrediction) {
    Stages stages({{0.0f, 1.0f}});
    // The n-th reading is n(n+1)/2 ms after the start, so stage k (from 0) takes 2k + 1 ms.
    int readings = 0;
    const auto start = std::chrono::steady_clock::time_point{};
    const Synthesizer::Clock clock = [&] {
        ++readings;
        return start + std::chrono::milliseconds(readings * (readings - 1) / 2);
    };
    const std::vector<std::int32_t> ids{0, 1, 0};
    const auto timings = Synthesizer::synthesize(ids, styleS, styleTimbre, 1.0f, stages.lookup(), clock).timings;
    EXPECT_EQ(timings, (korvane::KokoroAneStageTimings{1, 3, 5, 7, 9, 11, 13}));
    EXPECT_EQ(timings.totalMs(), 49.0);
    EXPECT_EQ(korvane::KokoroAneStageTimings{}.totalMs(), 0.0);
}
