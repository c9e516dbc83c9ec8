#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>

#include "OfflineFixtures.h"
#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/diarizer/offline/extraction/PLDATransform.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/ml/FunctionModel.h"
#include "support/CapturingLog.h"
#include "support/ThrownError.h"

using korvane::OfflineDiarizationError;
using korvane::PLDATransform;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;
using testsupport::thrownError;

namespace {

// A scripted PldaRho: rho[k] = e[k] − e[k + 128] like the tiny bundle, with the rows of every
// call recorded and the output shaped by `respond`.
class ScriptedPldaRho {
public:
    using Respond = std::function<std::optional<MultiArray>(const MultiArray& embedding, int call)>;

    explicit ScriptedPldaRho(Respond respond = {}, MultiArrayDataType outputType = MultiArrayDataType::float32)
        : respond_(std::move(respond)) {
        platform::ml::ModelDescription description;
        platform::ml::MultiArrayConstraint input{MultiArrayDataType::float32, {std::nullopt, 256}, {}, {{1, 32}, {256, 256}}};
        platform::ml::MultiArrayConstraint output{outputType, {std::nullopt, std::nullopt}, {}, {}};
        description.inputs.push_back({"embedding", platform::ml::FeatureType::multiArray, false, input});
        description.outputs.push_back({"rho", platform::ml::FeatureType::multiArray, true, output});
        model = std::make_shared<platform::ml::FunctionModel>(description, [this](const platform::ml::FeatureProvider& provider, auto*) {
            const MultiArray embedding = *provider.featureValue("embedding")->multiArrayValue();
            int call;
            {
                std::lock_guard lock(mutex_);
                call = static_cast<int>(rows_.size());
                rows_.push_back(embedding.shape()[0]);
            }
            std::optional<MultiArray> rho = respond_ ? respond_(embedding, call) : projection(embedding);
            std::map<std::string, platform::ml::FeatureValue> features;
            if (rho) features.emplace("rho", *rho);
            return platform::ml::DictionaryFeatureProvider(std::move(features));
        });
    }

    static MultiArray projection(const MultiArray& embedding, MultiArray::Strides strides = {},
                                 MultiArrayDataType type = MultiArrayDataType::float32) {
        const std::size_t rows = embedding.shape()[0];
        MultiArray rho = strides.empty() ? MultiArray({rows, 128}, type) : MultiArray({rows, 128}, type, strides);
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t k = 0; k < 128; ++k) {
                rho.setValue(r * 128 + k,
                             static_cast<float>(embedding.value(r * 256 + k)) - static_cast<float>(embedding.value(r * 256 + k + 128)));
            }
        }
        return rho;
    }

    std::vector<std::size_t> rows() const {
        std::lock_guard lock(mutex_);
        return rows_;
    }

    std::shared_ptr<platform::ml::FunctionModel> model;

private:
    Respond respond_;
    mutable std::mutex mutex_;
    std::vector<std::size_t> rows_;
};

std::vector<std::vector<double>> expected(const std::vector<std::vector<float>>& embeddings) {
    std::vector<std::vector<double>> rho;
    for (const auto& e : embeddings) rho.push_back(offlinetests::expectedRho(e));
    return rho;
}

bool isWarmup(const MultiArray& embedding) {
    if (embedding.shape()[0] != 1) return false;
    for (std::size_t i = 0; i < embedding.count(); ++i) {
        if (embedding.value(i) != 0) return false;
    }
    return true;
}

}  // namespace

TEST(PLDATransform, SplitsIntoBatchesOf32AfterOneWarmUp) {
    const struct {
        int count;
        std::vector<std::size_t> rows;  // warm-up first
    } cases[] = {{0, {}}, {1, {1, 1}}, {32, {1, 32}}, {33, {1, 32, 1}}, {64, {1, 32, 32}}, {70, {1, 32, 32, 6}}};
    for (const auto& c : cases) {
        ScriptedPldaRho rho;
        const PLDATransform transform(rho.model, {});
        const auto input = offlinetests::embeddings(c.count);
        EXPECT_EQ(transform.transform(input), expected(input)) << c.count;
        EXPECT_EQ(rho.rows(), c.rows) << c.count;
    }

    ScriptedPldaRho rho;
    const PLDATransform transform(rho.model, {});
    const auto one = offlinetests::embedding(7);
    EXPECT_EQ(transform.transform(one), offlinetests::expectedRho(one));
    EXPECT_EQ(transform.transform(one), offlinetests::expectedRho(one));
    EXPECT_EQ(rho.rows(), (std::vector<std::size_t>{1, 1, 1, 1})) << "every call warms up";
}

TEST(PLDATransform, WrongEmbeddingLengthsFailBeforeAnyPrediction) {
    ScriptedPldaRho rho;
    const PLDATransform transform(rho.model, {});
    auto input = offlinetests::embeddings(40);
    input[35].resize(255);
    input[36].resize(300);
    auto error = thrownError<OfflineDiarizationError>([&] { transform.transform(input); });
    EXPECT_EQ(error.kind(), OfflineDiarizationError::Kind::invalidConfiguration);
    EXPECT_EQ(error.description(), "Invalid configuration: Expected 256-dim embeddings, got 255");

    error = thrownError<OfflineDiarizationError>([&] { transform.transform(std::vector<float>(257)); });
    EXPECT_EQ(error.kind(), OfflineDiarizationError::Kind::invalidConfiguration);
    EXPECT_EQ(error.message(), "Expected 256-dim embedding, got 257");
    error = thrownError<OfflineDiarizationError>([&] { transform.transform(std::vector<float>()); });
    EXPECT_EQ(error.message(), "Expected 256-dim embedding, got 0");
    EXPECT_TRUE(rho.rows().empty());
}

TEST(PLDATransform, AFailedWarmUpIsLoggedAndTheTransformGoesOn) {
    ScriptedPldaRho rho([](const MultiArray& embedding, int) -> std::optional<MultiArray> {
        if (isWarmup(embedding)) throw platform::Error("warm-up refused");
        return ScriptedPldaRho::projection(embedding);
    });
    testsupport::CapturingLog log;
    const PLDATransform transform(rho.model, {});
    const auto input = offlinetests::embeddings(3);
    EXPECT_EQ(transform.transform(input), expected(input));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "PLDA warmup skipped due to error: warm-up refused");
    EXPECT_EQ(entries[0].category, "OfflinePLDA");
    EXPECT_EQ(entries[0].type, platform::log::OsLogType::debug);
}

TEST(PLDATransform, OutputsAreReadThroughTheirLayoutAndMustHoldEveryRow) {
    // Padded strides and half precision are read element by element.
    for (const auto type : {MultiArrayDataType::float32, MultiArrayDataType::float16}) {
        ScriptedPldaRho rho(
            [type](const MultiArray& embedding, int) -> std::optional<MultiArray> {
                return ScriptedPldaRho::projection(embedding, {144, 1}, type);
            },
            type);
        const PLDATransform transform(rho.model, {});
        // Values a half holds exactly.
        std::vector<std::vector<float>> input(2, std::vector<float>(256));
        for (int i = 0; i < 256; ++i) input[0][i] = static_cast<float>(i % 16), input[1][i] = static_cast<float>(i % 7) * 0.5f;
        EXPECT_EQ(transform.transform(input), expected(input));
    }

    const struct {
        const char* name;
        ScriptedPldaRho::Respond respond;
        const char* message;
    } failures[] = {
        {"missing", [](const MultiArray&, int) { return std::optional<MultiArray>(); }, "PldaRho model did not produce rho output"},
        {"too short",
         [](const MultiArray& embedding, int) {
             return std::optional<MultiArray>(MultiArray({embedding.shape()[0], 127}, MultiArrayDataType::float32));
         },
         "PldaRho rho output holds 381 values, expected 384"},
    };
    for (const auto& f : failures) {
        ScriptedPldaRho rho(f.respond);
        const PLDATransform transform(rho.model, {});
        const auto error = thrownError<OfflineDiarizationError>([&] { transform.transform(offlinetests::embeddings(3)); });
        EXPECT_EQ(error.kind(), OfflineDiarizationError::Kind::processingFailed) << f.name;
        EXPECT_EQ(error.message(), f.message) << f.name;
    }
}

TEST(PLDATransform, ABatchErrorOrACancellationEndsTheWholeCall) {
    ScriptedPldaRho failing([](const MultiArray& embedding, int call) -> std::optional<MultiArray> {
        if (call == 2) throw platform::Error("second batch refused");
        return ScriptedPldaRho::projection(embedding);
    });
    const auto input = offlinetests::embeddings(40);
    EXPECT_EQ(thrownError<platform::Error>([&] { PLDATransform(failing.model, {}).transform(input); }).description(),
              "second batch refused");

    std::stop_source stop;
    ScriptedPldaRho cancelling([&](const MultiArray& embedding, int call) -> std::optional<MultiArray> {
        if (call == 1) stop.request_stop();
        return ScriptedPldaRho::projection(embedding);
    });
    EXPECT_THROW(PLDATransform(cancelling.model, {}).transform(input, stop.get_token()), platform::concurrency::CancellationError);
    EXPECT_EQ(cancelling.rows(), (std::vector<std::size_t>{1, 32})) << "the next batch never starts";
}

TEST(PLDATransform, ScoreIsTheCosineOfTwoRhoVectors) {
    ScriptedPldaRho rho;
    const PLDATransform transform(rho.model, {});
    std::vector<double> a(128), b(128, 0.0);
    for (int k = 0; k < 128; ++k) a[k] = std::sin(k + 1.0);
    b[0] = 1;
    std::vector<double> negated = a;
    for (double& x : negated) x = -x;

    EXPECT_NEAR(transform.score(a, a), 1.0, 1e-12);
    EXPECT_NEAR(transform.score(a, negated), -1.0, 1e-12);
    double squares = 0;
    for (double x : a) squares += x * x;
    EXPECT_NEAR(transform.score(a, b), a[0] / std::sqrt(squares), 1e-12);
    EXPECT_EQ(transform.score(a, std::vector<double>(128, 0.0)), 0.0);
    EXPECT_EQ(transform.score(std::vector<double>(a.begin(), a.end() - 1), std::vector<double>(a.begin(), a.end() - 1)), 0.0);
    EXPECT_EQ(transform.score(a, std::vector<double>(a.begin(), a.end() - 1)), 0.0);
}

TEST(PLDATransform, PhiParametersAreThePsiGiven) {
    ScriptedPldaRho rho;
    for (const std::vector<double>& psi : {std::vector<double>{}, std::vector<double>{1.5, -2, NAN}, std::vector<double>(300, 0.25)}) {
        const PLDATransform transform(rho.model, psi);
        const PLDATransform copy = transform;
        ASSERT_EQ(copy.phiParameters().size(), psi.size());
        for (std::size_t i = 0; i < psi.size(); ++i) EXPECT_TRUE(std::memcmp(&copy.phiParameters()[i], &psi[i], sizeof(double)) == 0);
    }
}
