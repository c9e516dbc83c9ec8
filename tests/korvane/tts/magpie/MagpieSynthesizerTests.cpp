#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "MagpieTestLog.h"
#include "support/magpie/MagpieTinyRepository.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/assets/MagpieModelStore.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieChunker.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieTokenizer.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpieNanocodec.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpiePrefill.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpieSynthesizer.h"
#include "platform/ml/ModelError.h"
#include "support/ThrownError.h"

namespace {

namespace fs = std::filesystem;
using korvane::MagpieError;
using korvane::MagpieLanguage;
using korvane::MagpieSpeaker;
using korvane::MagpieSynthesisOptions;
using korvane::MagpieSynthesizer;
using magpietests::logLines;
using magpietests::TinyRepository;
using testsupport::thrownError;
using Lines = std::vector<std::string>;
using Row = std::vector<std::int32_t>;

// Options that keep the tiny models' draws readable: a seed, no normalisation.
MagpieSynthesisOptions options(int maxSteps, int minFrames, float cfgScale = 1.0f) {
    MagpieSynthesisOptions o;
    o.maxSteps = maxSteps;
    o.minFrames = minFrames;
    o.cfgScale = cfgScale;
    o.seed = 42;
    o.peakNormalize = false;
    return o;
}

// A synthesizer over a loaded tiny repository; its clock moves 10 ms per reading.
class MagpieSynthesis : public ::testing::Test {
protected:
    explicit MagpieSynthesis(std::int64_t cacheLength = 32) : repository(cacheLength) { repository.codec(TinyRepository::Codec::v3); }

    MagpieSynthesizer& synthesizer() {
        if (!synthesizer_) {
            auto tokenizer = std::make_shared<korvane::MagpieTokenizer>(repository / "tokenizer", TinyRepository::textEosId);
            MagpieSynthesizer::Dependencies dependencies;
            dependencies.now = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(10 * ++ticks)); };
            synthesizer_ = std::make_unique<MagpieSynthesizer>(repository.loadedStore(), tokenizer, std::move(dependencies));
        }
        return *synthesizer_;
    }

    MagpieSynthesizer::ChunkFrames frames(const MagpieSynthesisOptions& o) {
        return synthesizer().synthesizeFrames(synthesizer().tokenizer()->tokenize("ab", MagpieLanguage::french, o), MagpieSpeaker::aria, o);
    }

    TinyRepository repository;
    testsupport::CapturingLog log;
    std::atomic<long> ticks = 0;  // codec jobs read the clock too
    std::unique_ptr<MagpieSynthesizer> synthesizer_;
};

const MagpieError noFrames = MagpieError::inferenceFailed("synthesize", "no audio frames generated");

TEST_F(MagpieSynthesis, StopsAtTheEndTokenOrTheStepLimit) {
    // Codebook 1 draws the end token as soon as it is allowed, so the loop ends at step minFrames.
    struct Case {
        int maxSteps;
        int minFrames;
        int frames;  // 0: the call fails
        bool finishedOnEos;
    };
    for (const auto& c : std::vector<Case>{{0, 4, 0, false}, {-3, 4, 0, false}, {10, 0, 0, true}, {10, 3, 3, true}, {5, 20, 5, false}}) {
        SCOPED_TRACE(std::to_string(c.maxSteps) + " " + std::to_string(c.minFrames));
        log.clear();
        if (c.frames == 0) {
            EXPECT_EQ(thrownError<MagpieError>([&] { frames(options(c.maxSteps, c.minFrames)); }), noFrames);
            EXPECT_EQ(log.hasMessage("EOS at step 0"), c.finishedOnEos);
            continue;
        }
        const auto result = frames(options(c.maxSteps, c.minFrames));
        EXPECT_EQ(result.numFrames, c.frames);
        EXPECT_EQ(result.finishedOnEos, c.finishedOnEos);
        EXPECT_EQ(log.hasMessage("EOS at step " + std::to_string(c.frames)), c.finishedOnEos);
        ASSERT_EQ(result.codebookRows.size(), 2u);
        EXPECT_EQ(result.codebookRows[1], Row(static_cast<std::size_t>(c.frames), 5));
        EXPECT_EQ(result.codebookRows[0].size(), static_cast<std::size_t>(c.frames));
        for (auto code : result.codebookRows[0]) EXPECT_TRUE(code == 3 || code == 4) << code;
    }
}

TEST_F(MagpieSynthesis, LogsAndTimesEachStage) {
    const auto result = frames(options(5, 20));
    EXPECT_EQ(logLines(log, "MagpieSynthesizer"),
              (Lines{"info text_encoder done in 10ms", "info Prefill done in 0.01s (slow loop)",
                     "info AR loop: 5 frames in 0.21s (23.8 fps) decoder=50ms (10.0ms/step) sampler=50ms (10.0ms/step)"}));
    EXPECT_DOUBLE_EQ(result.textEncoderSeconds, 0.01);
    EXPECT_DOUBLE_EQ(result.prefillSeconds, 0.01);
    EXPECT_DOUBLE_EQ(result.arLoopSeconds, 0.21);
    EXPECT_DOUBLE_EQ(result.decoderStepSeconds, 0.05);
    EXPECT_DOUBLE_EQ(result.samplerSeconds, 0.05);
    EXPECT_EQ(logLines(log, "MagpiePrefill"), Lines{"info Prefill complete: position = 3"});
}

TEST_F(MagpieSynthesis, GuidanceRunsASecondPassAndEachCacheFallsBackOnItsOwn) {
    repository.copyingDecoderStep();
    const std::string rejected = "debug decoder_step outputBackings rejected (";
    const std::string fallback = "); switching to fresh-alloc fallback for the rest of the run";
    struct Case {
        float cfgScale;
        std::size_t passes;
    };
    for (const auto& c : std::vector<Case>{{1.0f, 1}, {2.0f, 2}, {0.5f, 2}}) {
        log.clear();
        const auto result = frames(options(6, 20, c.cfgScale));
        EXPECT_EQ(result.numFrames, 6);
        EXPECT_EQ(logLines(log, "MagpiePrefill"), Lines(c.passes, "info Prefill complete: position = 3"));
        EXPECT_TRUE(log.hasMessage("Prefill done in 0.01s (slow loop)"));
        const Lines lines = logLines(log, "MagpieSynthesizer", "outputBackings");
        ASSERT_EQ(lines.size(), c.passes);
        for (const auto& line : lines) {
            EXPECT_EQ(line.rfind(rejected, 0), 0u) << line;
            EXPECT_TRUE(line.ends_with(fallback)) << line;
        }
    }

    // With the batched prefill model both caches are seeded in one prediction each.
    repository.prefill();
    synthesizer_.reset();
    log.clear();
    EXPECT_EQ(frames(options(6, 20, 2.0f)).numFrames, 6);
    EXPECT_TRUE(log.hasMessage("Prefill done in 0.01s (fast batched)"));
    EXPECT_EQ(logLines(log, "MagpiePrefill"), Lines{});
}

TEST_F(MagpieSynthesis, RefusesSpeakersWithoutAnEmbeddingAndAStoreNotLoaded) {
    const auto o = options(4, 2);
    const auto tokenized = synthesizer().tokenizer()->tokenize("a", MagpieLanguage::french, o);
    EXPECT_EQ(thrownError<MagpieError>([&] { synthesizer().synthesizeFrames(tokenized, static_cast<MagpieSpeaker>(7), o); }),
              MagpieError::invalidSpeakerIndex(7));
    synthesizer().store()->unload();
    EXPECT_EQ(thrownError<MagpieError>([&] { synthesizer().synthesize(tokenized, MagpieSpeaker::john, o); }),
              MagpieError::notInitialized());
}

// Pieces built without their model or store once ran into a null pointer at their first use.
TEST_F(MagpieSynthesis, PiecesWithoutTheirModelsAreRefused) {
    const auto tokenizer = synthesizer().tokenizer();
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"synthesizer without a store", [&] { MagpieSynthesizer(nullptr, tokenizer); }},
        {"synthesizer without a tokenizer", [&] { MagpieSynthesizer(repository.loadedStore(), nullptr); }},
        {"prefill without a decoder step", [] { korvane::MagpiePrefill(nullptr); }},
        {"codec without a model", [] { korvane::MagpieNanocodec(nullptr, 8, 1024); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(thrownError<MagpieError>(make), MagpieError::notInitialized());
    }
}

TEST_F(MagpieSynthesis, MalformedModelOutputsFailTheirStage) {
    struct Case {
        std::function<void()> change;
        MagpieError error;
    };
    const std::vector<Case> cases = {
        {[&] { repository.textEncoderOutput("encoded"); }, MagpieError::inferenceFailed("text_encoder", "missing encoder_output key")},
        {[&] { repository.textEncoderOutput("encoder_output").copyingDecoderStep("fp32"); },
         MagpieError::inferenceFailed("decoder_step", "decoder hidden mismatch (dtype=65568 count=8 expected=8)")},
    };
    for (const auto& c : cases) {
        c.change();
        synthesizer_.reset();
        EXPECT_EQ(thrownError<MagpieError>([&] { frames(options(4, 2)); }).description(), c.error.description());
    }
}

// The codec writes code × 0.01 of codebook 0 for each of a frame's 1,024 samples.
std::vector<float> frameValues(const std::vector<float>& samples, std::size_t begin, std::size_t frames) {
    std::vector<float> values;
    for (std::size_t f = 0; f < frames; ++f) values.push_back(samples.at(begin + f * 1024));
    return values;
}

TEST_F(MagpieSynthesis, OneChunkIsDecodedInPlace) {
    auto o = options(6, 20);
    const auto result = synthesizer().synthesize("ab.", MagpieSpeaker::john, MagpieLanguage::french, o);
    EXPECT_EQ(logLines(log, "MagpieSynthesizer", "nanocodec"), Lines{"info nanocodec done in 10ms"});
    EXPECT_TRUE(log.hasMessage("Chunker produced 1 chunk(s) from 3-char input (lang=fr)"));
    EXPECT_EQ(result.sampleRate, 22050);
    EXPECT_EQ(result.codeCount, 6);
    EXPECT_FALSE(result.finishedOnEos);
    EXPECT_DOUBLE_EQ(result.timings.nanocodecSeconds, 0.01);
    ASSERT_EQ(result.samples.size(), 6u * 1024);
    const auto values = frameValues(result.samples, 0, 6);
    for (float v : values) EXPECT_TRUE(v == 3 * 0.01f || v == 4 * 0.01f) << v;
    EXPECT_NE(std::count(values.begin(), values.end(), 3 * 0.01f), 0);  // the draws vary
    EXPECT_NE(std::count(values.begin(), values.end(), 4 * 0.01f), 0);

    o.peakNormalize = true;
    const auto normalised = synthesizer().synthesize("ab.", MagpieSpeaker::john, MagpieLanguage::french, o);
    EXPECT_FLOAT_EQ(*std::max_element(normalised.samples.begin(), normalised.samples.end()), 0.9f);

    const auto phonemes = synthesizer().synthesize(korvane::MagpiePhonemeTokens{{5, 6}, MagpieLanguage::hindi}, MagpieSpeaker::john, o);
    EXPECT_EQ(phonemes.samples, normalised.samples);
}

TEST_F(MagpieSynthesis, ChunksAreJoinedWithTheirPausesAndNormalisedOnce) {
    // Three sentences of ~90 characters: the chunker keeps them apart.
    const std::string sentence(88, 'a');
    const std::string text = sentence + ". " + sentence + ", " + sentence + ".";
    const auto chunks = korvane::MagpieChunker::chunk(text, MagpieLanguage::french);
    ASSERT_EQ(chunks.size(), 3u);
    ASSERT_EQ(chunks[0].pauseAfterMs, 250);
    ASSERT_EQ(chunks[1].pauseAfterMs, 80);

    auto o = options(20, 7);
    const auto result = synthesizer().synthesize(text, MagpieSpeaker::john, MagpieLanguage::french, o);
    EXPECT_TRUE(log.hasMessage("Chunker produced 3 chunk(s) from " + std::to_string(text.size()) + "-char input (lang=fr)"));
    EXPECT_TRUE(log.hasMessage("Synthesizing chunk 2/3 (89 chars, est " + std::to_string(chunks[1].estimatedCodes) + " codes)"));
    EXPECT_EQ(result.codeCount, 21);
    EXPECT_TRUE(result.finishedOnEos);
    const std::size_t chunk = 7 * 1024;
    ASSERT_EQ(result.samples.size(), 3 * chunk + 5512 + 1764);
    // Each chunk starts its generator from the seed: the three draw the same codes.
    const auto first = frameValues(result.samples, 0, 7);
    EXPECT_EQ(frameValues(result.samples, chunk + 5512, 7), first);
    EXPECT_EQ(frameValues(result.samples, 2 * chunk + 5512 + 1764, 7), first);
    EXPECT_TRUE(std::all_of(result.samples.begin() + chunk, result.samples.begin() + chunk + 5512, [](float s) { return s == 0; }));
    EXPECT_EQ(result.samples[2 * chunk + 5512 + 1763], 0.0f);
    EXPECT_NE(result.samples[2 * chunk + 5512 + 1764], 0.0f);
    // Sums over the chunks (the codec jobs' readings of the clock interleave with the rest).
    EXPECT_GE(result.timings.nanocodecSeconds, 0.03 - 1e-9);
    EXPECT_GE(result.timings.textEncoderSeconds, 0.03 - 1e-9);

    o.peakNormalize = true;
    const auto normalised = synthesizer().synthesize(text, MagpieSpeaker::john, MagpieLanguage::french, o);
    float peak = 0;
    for (float s : normalised.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_FLOAT_EQ(peak, 0.9f);
}

TEST_F(MagpieSynthesis, AChunkThatFailsToDecodeFailsTheWholeCall) {
    repository.codec(TinyRepository::Codec::v3, 3);
    const auto o = options(4, 2);
    const auto single =
        thrownError<platform::ml::ModelError>([&] { synthesizer().synthesize("b", MagpieSpeaker::john, MagpieLanguage::french, o); });
    log.clear();
    const std::string sentence(88, 'b');
    const auto error = thrownError<platform::ml::ModelError>(
        [&] { synthesizer().synthesize(sentence + ". " + sentence + ".", MagpieSpeaker::john, MagpieLanguage::french, o); });
    EXPECT_EQ(error.description(), single.description());
    // Chunk 0's decoding failed; the error left once chunk 1's frames were done.
    EXPECT_EQ(logLines(log, "MagpieSynthesizer", "AR loop").size(), 2u);
}

TEST_F(MagpieSynthesis, TheWarmupGeneratesSixteenFrames) {
    synthesizer().warmup();
    EXPECT_TRUE(log.hasMessage("Warmup complete (text_encoder + prefill + decoder_step + nanocodec)"));
    EXPECT_EQ(logLines(log, "MagpieSynthesizer", "AR loop").at(0).rfind("info AR loop: 16 frames in ", 0), 0u);
}

class MagpieSmallCache : public MagpieSynthesis {
protected:
    MagpieSmallCache() : MagpieSynthesis(16) {}
};

TEST_F(MagpieSmallCache, StopsWhenTheCacheIsFull) {
    // 3 rows of speaker context leave 13 rows for frames.
    const auto result = frames(options(500, 100));
    EXPECT_EQ(result.numFrames, 13);
    EXPECT_FALSE(result.finishedOnEos);
    EXPECT_EQ(logLines(log, "MagpieSynthesizer", "cache"), Lines{"warning Decoder cache full (16 rows) at step 13; stopping"});
}

}  // namespace
