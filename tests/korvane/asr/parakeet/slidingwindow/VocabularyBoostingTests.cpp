// Rescoring of confirmed windows toward a custom vocabulary, with a scripted spotter and rescorer.
#include <gtest/gtest.h>

#include "SlidingWindowFixture.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcModels.h"

using korvane::AudioSource;
using korvane::CtcKeywordSpotter;
using korvane::CtcModels;
using korvane::CtcModelVariant;
using korvane::CustomVocabularyContext;
using korvane::SlidingWindowAsrConfig;
using korvane::TokenTiming;
using korvane::VocabularyRescorer;
using slidingwindowtest::code;
using slidingwindowtest::drain;
using slidingwindowtest::push;
using slidingwindowtest::second;
using slidingwindowtest::SlidingWindowTest;

namespace {

class FakeSpotter : public CtcKeywordSpotter {
public:
    std::function<SpotKeywordsResult()> reply = [] {
        return SpotKeywordsResult{.detections = {}, .logProbs = {{-0.5f, -1.0f}}, .frameDuration = 0.04, .totalFrames = 1};
    };
    std::vector<std::vector<float>> heard;

    SpotKeywordsResult spotKeywordsWithLogProbs(std::span<const float> audioSamples, const CustomVocabularyContext&,
                                                std::optional<float> minScore, std::stop_token) override {
        EXPECT_EQ(minScore, std::nullopt);
        heard.emplace_back(audioSamples.begin(), audioSamples.end());
        return reply();
    }
};

class FakeRescorer : public VocabularyRescorer {
public:
    struct Call {
        std::string transcript;
        std::vector<double> starts;
        double frameDuration;
        float cbw;
        double marginSeconds;
        float minSimilarity;
    };
    std::function<RescoreOutput(const std::string&)> reply = [](const std::string& text) { return RescoreOutput{text, {}, false}; };
    std::vector<Call> calls;

    RescoreOutput ctcTokenRescore(const RescoreInputs& inputs) override {
        std::vector<double> starts;
        for (const auto& timing : inputs.tokenTimings) starts.push_back(timing.startTime);
        calls.push_back({inputs.transcript, starts, inputs.frameDuration, inputs.cbw, inputs.marginSeconds, inputs.minSimilarity});
        return reply(inputs.transcript);
    }
};

struct Made {
    int blankId = -1;
    std::optional<VocabularyRescorer::Config> config;
    std::optional<std::filesystem::path> folder;
    std::shared_ptr<CtcKeywordSpotter> spotterGiven;
};

CustomVocabularyContext vocabularyOf(std::size_t terms, float minSimilarity) {
    CustomVocabularyContext vocabulary;
    for (std::size_t i = 0; i < terms; ++i) vocabulary.terms.push_back({"term" + std::to_string(i)});
    vocabulary.minSimilarity = minSimilarity;
    return vocabulary;
}

CtcModels ctcModels() {
    CtcModels models;
    models.vocabulary = {{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}, {4, "e"}};
    models.variant = CtcModelVariant::ctc06b;
    return models;
}

class VocabularyBoostingTest : public SlidingWindowTest {
protected:
    korvane::VocabularyBoostingTools tools() {
        return {[this](const CtcModels& models, int blankId) {
                    EXPECT_EQ(models.variant, CtcModelVariant::ctc06b);
                    made.blankId = blankId;
                    return spotter;
                },
                [this](std::shared_ptr<CtcKeywordSpotter> given, const CustomVocabularyContext&, const VocabularyRescorer::Config& config,
                       const std::optional<std::filesystem::path>& folder) -> std::shared_ptr<VocabularyRescorer> {
                    made.spotterGiven = std::move(given);
                    made.config = config;
                    made.folder = folder;
                    return rescorer;
                }};
    }

    // 13 s whose first window decodes "one" with full confidence, so it is confirmed.
    std::string runOneConfirmedWindow(korvane::SlidingWindowAsrManager& manager) {
        std::vector<float> stream(13 * second, 0.0f);
        code(stream, 0, 10, 1, 1);
        updates = manager.transcriptionUpdates();
        manager.startStreaming(AudioSource::microphone);
        push(manager, stream, 0, stream.size());
        return manager.finish();
    }

    std::shared_ptr<FakeSpotter> spotter = std::make_shared<FakeSpotter>();
    std::shared_ptr<FakeRescorer> rescorer = std::make_shared<FakeRescorer>();
    Made made;
    korvane::SlidingWindowAsrManager::UpdateStream updates;
};

}  // namespace

TEST_F(VocabularyBoostingTest, ThresholdsFollowTheVocabularySizeAndItsOwnFloor) {
    struct Row {
        std::size_t terms;
        float ownMinSimilarity;
        const char* configured;
        float cbw, minSimilarity;
    };
    const Row rows[] = {
        {10, 0.52f, "Vocabulary boosting configured with 10 terms (isLargeVocab: false)", 3.0f, 0.52f},
        {11, 0.52f, "Vocabulary boosting configured with 11 terms (isLargeVocab: true)", 2.5f, 0.6f},
        {10, 0.7f, "Vocabulary boosting configured with 10 terms (isLargeVocab: false)", 3.0f, 0.7f},
        {11, 0.7f, "Vocabulary boosting configured with 11 terms (isLargeVocab: true)", 2.5f, 0.7f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.configured);
        log.clear();
        rescorer->calls.clear();
        auto manager = makeManager(SlidingWindowAsrConfig::streaming(), tools());
        manager->configureVocabularyBoosting(vocabularyOf(row.terms, row.ownMinSimilarity), ctcModels());
        EXPECT_TRUE(logged(row.configured));
        EXPECT_EQ(made.blankId, 5) << "the CTC vocabulary's size";
        EXPECT_EQ(made.spotterGiven, spotter);
        EXPECT_EQ(made.config, VocabularyRescorer::Config::defaultConfig());
        EXPECT_EQ(made.folder, CtcModels::defaultCacheDirectory(CtcModelVariant::ctc06b));
        EXPECT_EQ(made.folder->filename(), "parakeet-ctc-0.6b-coreml");

        runOneConfirmedWindow(*manager);
        ASSERT_EQ(rescorer->calls.size(), 1u) << "only the confirmed window";
        const auto& call = rescorer->calls[0];
        EXPECT_EQ(call.transcript, "one");
        EXPECT_EQ(call.cbw, row.cbw);
        EXPECT_EQ(call.minSimilarity, row.minSimilarity);
        EXPECT_EQ(call.marginSeconds, 0.5);
        EXPECT_EQ(call.frameDuration, 0.04);
    }
}

TEST_F(VocabularyBoostingTest, ARescoredWindowCarriesTheNewTextAndTheFinalTextJoinsTheTranscripts) {
    std::vector<float> stream(20 * second, 0.0f);
    code(stream, 0, 10, 1, 1);
    code(stream, 144000, 50, 2, 2);  // the flush window [144000, 320000)
    // Audio besides the codes (which sit at the first samples of every half frame), so the spotter's input is recognisable.
    for (std::size_t i = 0; i < stream.size(); ++i) {
        if (i % 640 >= 8) stream[i] = 0.001f * static_cast<float>(i % 11);
    }
    rescorer->reply = [](const std::string& text) {
        if (text != "two") return VocabularyRescorer::RescoreOutput{text, {}, false};
        return VocabularyRescorer::RescoreOutput{
            "TWO",
            {{"two", -5, "TWO", -1, true, "r"}, {"tu", -5, std::nullopt, std::nullopt, false, "r"}, {"to", -5, "TOO", -1, false, "r"}},
            true};
    };
    auto manager = makeManager(SlidingWindowAsrConfig::streaming(), tools());
    manager->configureVocabularyBoosting(vocabularyOf(3, 0.52f), ctcModels(), VocabularyRescorer::Config{false, 5});
    EXPECT_EQ(made.config, (VocabularyRescorer::Config{false, 5}));
    const auto updates = manager->transcriptionUpdates();
    manager->startStreaming(AudioSource::microphone);
    push(*manager, stream, 0, stream.size());
    EXPECT_EQ(manager->finish(), "one TWO");

    // The spotter hears each window as received: no alignment, no zero-fill.
    ASSERT_EQ(spotter->heard.size(), 2u);
    EXPECT_EQ(spotter->heard[0], std::vector<float>(stream.begin(), stream.begin() + 208000));
    EXPECT_EQ(spotter->heard[1], std::vector<float>(stream.begin() + 144000, stream.end()));
    ASSERT_EQ(rescorer->calls.size(), 2u);
    EXPECT_EQ(rescorer->calls[1].starts, (std::vector<double>{50 * 0.08})) << "times from the window's start";

    const auto all = drain(updates);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].text, "one");
    EXPECT_EQ(all[1].text, "TWO");
    EXPECT_TRUE(all[1].isConfirmed);
    EXPECT_EQ(all[1].tokenTimings.at(0).startTime, 162 * 0.08) << "updates keep stream times";
    EXPECT_EQ(manager->confirmedTranscript(), "one");
    EXPECT_TRUE(logged("Vocabulary rescoring applied 3 replacement(s) in streaming chunk"));
    EXPECT_TRUE(logged("  'two' \u2192 'TWO'"));
    EXPECT_FALSE(log.contains("'to' \u2192"));
}

TEST_F(VocabularyBoostingTest, WithoutUsableLogProbabilitiesTheWindowKeepsItsText) {
    struct Row {
        const char* name;
        std::function<CtcKeywordSpotter::SpotKeywordsResult()> reply;
        const char* line;
        std::size_t rescored;
    };
    const Row rows[] = {
        {"spotter fails", []() -> CtcKeywordSpotter::SpotKeywordsResult { throw platform::Error("spotter broke"); },
         "Vocabulary rescoring failed: spotter broke", 0},
        {"no frames", [] { return CtcKeywordSpotter::SpotKeywordsResult{}; }, "Vocabulary rescoring skipped: no log probs from CTC", 0},
        {"rescorer changes nothing",
         [] {
             return CtcKeywordSpotter::SpotKeywordsResult{.detections = {}, .logProbs = {{-1.0f}}, .frameDuration = 0.04, .totalFrames = 1};
         },
         nullptr, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        rescorer->calls.clear();
        spotter->reply = row.reply;
        auto manager = makeManager(SlidingWindowAsrConfig::streaming(), tools());
        manager->configureVocabularyBoosting(vocabularyOf(2, 0.52f), ctcModels());
        // The flush window after it decodes nothing and replaces "one" as the volatile text.
        EXPECT_EQ(runOneConfirmedWindow(*manager), "");
        const auto all = drain(updates);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all[0].text, "one");
        EXPECT_TRUE(all[0].isConfirmed);
        EXPECT_EQ(rescorer->calls.size(), row.rescored);
        if (row.line) {
            EXPECT_TRUE(logged(row.line));
        }
        EXPECT_FALSE(log.contains("Vocabulary rescoring applied"));
    }
}

TEST_F(VocabularyBoostingTest, WithoutARescorerTheVocabularyStaysButNothingIsRescored) {
    auto manager = makeManager(SlidingWindowAsrConfig::streaming());  // the package's own spotter and rescorer
    EXPECT_ANY_THROW(manager->configureVocabularyBoosting(vocabularyOf(2, 0.52f), ctcModels()));
    EXPECT_FALSE(log.contains("Vocabulary boosting configured"));
    EXPECT_EQ(runOneConfirmedWindow(*manager), "one") << "the text of every token, as without a vocabulary";
    EXPECT_FALSE(log.contains("Vocabulary rescoring"));
}
