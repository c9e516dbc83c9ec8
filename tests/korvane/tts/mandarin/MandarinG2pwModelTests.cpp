#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinG2pwModel.h"
#include "platform/ml/ModelError.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/kokoro/G2pwProgram.h"

using korvane::MandarinG2pwModel;
using Choices = std::unordered_map<std::int64_t, std::string>;
using testsupport::g2pw::LogitsType;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Labels in code-point order: 0 ㄏㄤˊ, 1 ㄒㄧㄥˊ, 2 ㄓㄤˇ, 3 ㄓㄨㄥˋ, 4 ㄔㄤˊ.
const char* const catalogText = "行\tㄏㄤˊ\n行\tㄒㄧㄥˊ\n长\tㄓㄤˇ\n长\tㄔㄤˊ\n重\tㄓㄨㄥˋ\n重\tㄔㄤˊ\n";
// Ids 4 to 8.
const std::vector<std::string> tokens = {"行", "长", "重", "人", "好"};

class MandarinG2pwModelTest : public ::testing::Test {
protected:
    std::unique_ptr<MandarinG2pwModel> model(const testsupport::g2pw::Program& program, std::int64_t maxLength = 16) {
        return std::make_unique<MandarinG2pwModel>(testsupport::g2pw::bundle(program).load(folder.path() / std::to_string(++bundles)),
                                                   korvane::MandarinBertTokenizer::parse(testsupport::g2pw::vocabText(tokens)),
                                                   korvane::MandarinPolyphoneCatalog(catalogText), maxLength);
    }
    // Rows for ids 0 to 8: 行 prefers ㄒㄧㄥˊ, 长 ties (first candidate wins), 重 has NaN for its first.
    static std::vector<std::vector<float>> table() {
        std::vector<std::vector<float>> rows(9, std::vector<float>(5, 0.0f));
        rows[4] = {0.25f, 3.0f, 9.0f, 9.0f, 9.0f};
        rows[5] = {9.0f, 9.0f, 1.5f, 9.0f, 1.5f};
        rows[6] = {0.0f, 0.0f, 0.0f, notANumber, -4.0f};
        return rows;
    }

    testsupport::TemporaryDirectory folder;
    int bundles = 0;
};

}  // namespace

TEST_F(MandarinG2pwModelTest, ChoosesTheBestCandidateFromAnyLogitsType) {
    const std::vector<std::string> sentence = {"银", "行", "长", "重", "好"};
    for (LogitsType type : {LogitsType::float16, LogitsType::float32, LogitsType::float64}) {
        auto g2pw = model({table(), type});
        // 银 and 好 have no candidates; -1 and 9 lie outside the sentence.
        EXPECT_EQ(g2pw->disambiguate(sentence, {1, 2, 3, 0, 4, -1, 9}), (Choices{{1, "ㄒㄧㄥˊ"}, {2, "ㄓㄤˇ"}, {3, "ㄔㄤˊ"}}))
            << static_cast<int>(type);
    }
}

TEST_F(MandarinG2pwModelTest, CandidatesWithoutUsableScoresFallBackToTheFirst) {
    auto rows = table();
    rows[4] = {notANumber, notANumber, 0.0f, 0.0f, 0.0f};
    auto allNan = model({rows});
    EXPECT_EQ(allNan->disambiguate({"行"}, {0}), (Choices{{0, "ㄏㄤˊ"}}));

    // Two scores per row: every candidate of 长 (labels 2 and 3) lies past them.
    std::vector<std::vector<float>> narrow(9, {5.0f, -5.0f});
    narrow[4] = {-5.0f, 5.0f};
    auto short_ = model({narrow});
    EXPECT_EQ(short_->disambiguate({"长", "行"}, {0, 1}), (Choices{{0, "ㄓㄤˇ"}, {1, "ㄒㄧㄥˊ"}}));
}

TEST_F(MandarinG2pwModelTest, TargetsPastTheLengthCutGetNoChoice) {
    auto g2pw = model({table()}, 4);
    EXPECT_EQ(g2pw->disambiguate({"长", "行", "行"}, {2, 1, 0}), (Choices{{0, "ㄓㄤˇ"}, {1, "ㄒㄧㄥˊ"}}));
    EXPECT_TRUE(g2pw->disambiguate({"行"}, {}).empty());
}

TEST_F(MandarinG2pwModelTest, FailuresReturnNoPartialResult) {
    auto missing = model({table(), LogitsType::float32, false});
    const auto error = testsupport::thrownError<MandarinG2pwModel::InferenceError>([&] { missing->disambiguate({"行"}, {0}); });
    EXPECT_EQ(error.kind(), MandarinG2pwModel::InferenceError::Kind::missingOutput);
    EXPECT_EQ(error.description(), "g2pW model output 'logits' is missing");

    // The table stops before 重's id, so its prediction fails after 行's succeeded.
    auto rows = table();
    rows.resize(6);
    auto failing = model({rows});
    EXPECT_THROW(failing->disambiguate({"行", "重"}, {0, 1}), platform::ml::ModelError);
    EXPECT_EQ(failing->disambiguate({"行", "重"}, {0}), (Choices{{0, "ㄒㄧㄥˊ"}}));

    // No model once ran into a null pointer at the first disambiguation.
    const auto none = testsupport::thrownError<korvane::KokoroAneError>([] {
        MandarinG2pwModel(nullptr, korvane::MandarinBertTokenizer::parse(testsupport::g2pw::vocabText(tokens)),
                          korvane::MandarinPolyphoneCatalog(catalogText));
    });
    EXPECT_EQ(none.description(), "KokoroAne model 'g2pw.mlmodelc' not loaded. Call initialize() first.");
}
