#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "korvane/diarizer/offline/clustering/VBxClustering.h"
#include "support/CapturingLog.h"
#include "support/SignpostRecorder.h"

namespace korvane {
// Runs refine with a lower limit on the matrix sizes than the routines' 32-bit one.
struct VBxClusteringTesting {
    static VBxOutput refine(const VBxClustering& vbx, const std::vector<std::vector<double>>& rho, const std::vector<int>& labels,
                            std::int64_t sizeLimit) {
        return vbx.refine(rho, labels, sizeLimit);
    }
};
}  // namespace korvane

using korvane::OfflineDiarizerConfig;
using korvane::PLDATransform;
using korvane::VBxClustering;
using korvane::VBxOutput;

namespace {

using Rows = std::vector<std::vector<double>>;

VBxClustering makeVBx(std::vector<double> psi, int maxIterations = 20, double tolerance = 1e-4, double Fa = 0.07, double Fb = 0.8) {
    OfflineDiarizerConfig config;
    config.vbx.maxIterations = maxIterations;
    config.vbx.convergenceTolerance = tolerance;
    config.clustering.warmStartFa = Fa;
    config.clustering.warmStartFb = Fb;
    return VBxClustering(config, PLDATransform(nullptr, std::move(psi)));
}

// Two groups of rho vectors around ±m per dimension, with a little spread.
Rows twoGroups(std::size_t perGroup, std::size_t dimension, double m) {
    Rows rows;
    for (std::size_t t = 0; t < 2 * perGroup; ++t) {
        std::vector<double> row(dimension);
        for (std::size_t k = 0; k < dimension; ++k) row[k] = (t < perGroup ? m : -m) + 0.3 * std::sin(double(7 * t + 3 * k + 1));
        rows.push_back(row);
    }
    return rows;
}

// The updates written out element by element, for comparison with the matrix-routine version.
struct Reference {
    Rows gamma;
    std::vector<double> pi, elbos;
};

Reference referenceVBx(const Rows& X, const std::vector<int>& labels, const std::vector<double>& psi, std::size_t S, int iterations,
                       double Fa, double Fb) {
    const std::size_t T = X.size(), D = X[0].size();
    Reference r{Rows(T, std::vector<double>(S)), std::vector<double>(S, 1.0 / S), {}};
    for (std::size_t t = 0; t < T; ++t) {
        double sum = 0;
        for (std::size_t s = 0; s < S; ++s) sum += r.gamma[t][s] = std::exp(7.0 * (s == std::size_t(labels[t])) - 7.0);
        for (double& g : r.gamma[t]) g /= sum;
    }
    std::vector<double> Phi(D);
    for (std::size_t k = 0; k < D; ++k) Phi[k] = std::max(psi[k], 1e-12);
    for (int i = 0; i < iterations; ++i) {
        Rows invL(S, std::vector<double>(D)), alpha(S, std::vector<double>(D));
        double elboTerms = double(S * D);
        for (std::size_t s = 0; s < S; ++s) {
            double Ns = 0;
            for (std::size_t t = 0; t < T; ++t) Ns += r.gamma[t][s];
            for (std::size_t k = 0; k < D; ++k) {
                invL[s][k] = 1 / (Fa / Fb * Ns * Phi[k] + 1);
                double weighted = 0;
                for (std::size_t t = 0; t < T; ++t) weighted += r.gamma[t][s] * X[t][k] * std::sqrt(Phi[k]);
                alpha[s][k] = Fa / Fb * invL[s][k] * weighted;
                elboTerms += std::log(invL[s][k]) - invL[s][k] - alpha[s][k] * alpha[s][k];
            }
        }
        double lnpX = 0;
        for (std::size_t t = 0; t < T; ++t) {
            double G = 0;
            for (std::size_t k = 0; k < D; ++k) G += X[t][k] * X[t][k];
            G = -0.5 * (D * std::log(2 * std::acos(-1.0)) + G);
            std::vector<double> a(S);
            for (std::size_t s = 0; s < S; ++s) {
                double dot = 0, prior = 0;
                for (std::size_t k = 0; k < D; ++k) {
                    dot += X[t][k] * std::sqrt(Phi[k]) * alpha[s][k];
                    prior += (invL[s][k] + alpha[s][k] * alpha[s][k]) * Phi[k];
                }
                a[s] = Fa * (dot - 0.5 * prior + G) + std::log(std::max(r.pi[s], 1e-8));
            }
            const double m = *std::max_element(a.begin(), a.end());
            double sum = 0;
            for (double v : a) sum += std::exp(v - m);
            for (std::size_t s = 0; s < S; ++s) r.gamma[t][s] = std::exp(a[s] - m) / sum;
            lnpX += m + std::log(sum);
        }
        double total = 0;
        for (std::size_t s = 0; s < S; ++s) {
            r.pi[s] = 0;
            for (std::size_t t = 0; t < T; ++t) r.pi[s] += r.gamma[t][s];
            total += r.pi[s];
        }
        for (double& p : r.pi) p /= total;
        r.elbos.push_back(lnpX + Fb / 2 * elboTerms);
    }
    return r;
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance * std::max(1.0, std::abs(expected[i]))) << i;
}

const double e7 = std::exp(7.0);

}  // namespace

TEST(VBxClustering, IterationsMatchTheElementWiseUpdates) {
    // Three groups in five dimensions, one vector starting in the wrong one; one psi value at 0 is
    // raised to 1e-12, and Fa and Fb differ from the defaults' ratio.
    Rows X = twoGroups(4, 5, 1.5);
    for (std::size_t t = 0; t < 3; ++t) X.push_back({0.2 * t, 3, -3, 0.5, 2});
    const std::vector<int> labels = {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2};
    const std::vector<double> psi = {2.0, 0.5, 0.0, 1.0, 3.0};
    const double Fa = 0.3, Fb = 0.9;

    const VBxOutput out = makeVBx(psi, 6, 0.0, Fa, Fb).refine(X, labels);
    const Reference expected = referenceVBx(X, labels, psi, 3, 6, Fa, Fb);
    ASSERT_EQ(out.gamma.size(), X.size());
    for (std::size_t t = 0; t < X.size(); ++t) expectNear(out.gamma[t], expected.gamma[t], 1e-12);
    expectNear(out.pi, expected.pi, 1e-12);
    expectNear(out.elbos, expected.elbos, 1e-12);
    EXPECT_EQ(out.numClusters, 3);
    std::vector<int> hard;
    for (const auto& row : expected.gamma) hard.push_back(int(std::max_element(row.begin(), row.end()) - row.begin()));
    EXPECT_EQ(out.hardClusters, std::vector<std::vector<int>>{hard});
    EXPECT_TRUE(out.centroids.empty());
    EXPECT_FALSE(out.wasAdjusted);
    EXPECT_FALSE(out.originalClusterCount);
}

TEST(VBxClustering, WarmStartIsSmoothedAndLabelsClamped) {
    // No iterations: the output is the smoothed start. p and q: a one-hot row of two after
    // smoothing with factor 7.
    const double p = e7 / (e7 + 1), q = 1 / (e7 + 1);
    const double p3 = e7 / (e7 + 2), q3 = 1 / (e7 + 2);
    struct Case {
        const char* what;
        std::vector<int> labels;
        Rows gamma;
        std::vector<int> hard;
        std::string histogram;
    };
    const Case cases[] = {
        {"label 2 of two clusters goes to column 1",
         {0, 2, 2},
         {{p, q}, {q, p}, {q, p}},
         {0, 1, 1},
         "VBx warm start clusters: 2 histogram: [0: 1, 2: 2]"},
        {"negative labels go to column 0",
         {-3, 4, 1},
         {{p3, q3, q3}, {q3, q3, p3}, {q3, p3, q3}},
         {0, 2, 1},
         "VBx warm start clusters: 3 histogram: [-3: 1, 1: 1, 4: 1]"},
        // A row without a label smooths to uniform, whose hard label is the first index.
        {"fewer labels than rows", {1, 0}, {{q, p}, {p, q}, {0.5, 0.5}}, {1, 0, 0}, "VBx warm start clusters: 2 histogram: [0: 1, 1: 1]"},
        {"no labels: one uniform cluster", {}, {{1}, {1}, {1}}, {0, 0, 0}, "VBx warm start clusters: 1 histogram: [:]"},
    };
    for (const Case& c : cases) {
        testsupport::CapturingLog log;
        testsupport::SignpostRecorder signposts;
        const VBxOutput out = makeVBx(std::vector<double>(2, 1.0), 0).refine({{1, 2}, {3, 4}, {5, 6}}, c.labels);
        ASSERT_EQ(out.gamma.size(), 3u) << c.what;
        for (std::size_t t = 0; t < 3; ++t) expectNear(out.gamma[t], c.gamma[t], 1e-15);
        const std::size_t S = c.gamma[0].size();
        EXPECT_EQ(out.pi, std::vector<double>(S, 1.0 / S)) << c.what;
        EXPECT_EQ(out.hardClusters, std::vector<std::vector<int>>{c.hard}) << c.what;
        EXPECT_EQ(out.numClusters, int(S));
        EXPECT_TRUE(out.elbos.empty());
        const std::string weight = S == 3 ? "0.3333333333333333" : S == 2 ? "0.5" : "1.0";
        EXPECT_EQ(log.messages(), (std::vector<std::string>{c.histogram, "VBx mixture weights – min: " + weight + ", max: " + weight +
                                                                             ", count: " + std::to_string(S)}))
            << c.what;
        EXPECT_EQ(signposts.events(), (std::vector<std::string>{"begin VBx Clustering Algorithm", "end VBx Clustering Algorithm"}));
    }
}

TEST(VBxClustering, OneClusterStaysCertainAndConvergesAtOnce) {
    const VBxOutput out = makeVBx(std::vector<double>(3, 1.0)).refine(twoGroups(3, 3, 1.0), std::vector<int>(6, 4));
    EXPECT_EQ(out.gamma, Rows(6, {1.0}));
    EXPECT_EQ(out.pi, std::vector<double>{1.0});
    EXPECT_EQ(out.hardClusters, std::vector<std::vector<int>>{std::vector<int>(6, 0)});
    EXPECT_EQ(out.numClusters, 1);
    // Nothing moves, so the second ELBO equals the first.
    ASSERT_EQ(out.elbos.size(), 2u);
    EXPECT_EQ(out.elbos[0], out.elbos[1]);
}

TEST(VBxClustering, StopsAtTheFirstChangeBelowTheToleranceAndRepeatsExactly) {
    const Rows X = twoGroups(10, 4, 0.8);
    std::vector<int> labels(20, 0);
    for (std::size_t t = 10; t < 20; t += 2) labels[t] = 1;  // half of the second group starts wrong

    const std::vector<double> psi = {1.5, 0.7, 2.0, 1.0};
    const VBxOutput full = makeVBx(psi, 40, 0.0).refine(X, labels);
    ASSERT_EQ(full.elbos.size(), 40u);
    std::size_t expectedCount = 0;
    for (std::size_t i = 1; i < full.elbos.size() && expectedCount == 0; ++i) {
        if (std::abs(full.elbos[i] - full.elbos[i - 1]) < 1e-4) expectedCount = i + 1;
    }
    ASSERT_GE(expectedCount, 3u) << "the data should take a few iterations";

    const VBxOutput first = makeVBx(psi, 40, 1e-4).refine(X, labels);
    EXPECT_EQ(first.elbos, std::vector<double>(full.elbos.begin(), full.elbos.begin() + expectedCount));
    // No randomness: a second run is identical.
    const VBxOutput second = makeVBx(psi, 40, 1e-4).refine(X, labels);
    EXPECT_EQ(second.gamma, first.gamma);
    EXPECT_EQ(second.pi, first.pi);
    EXPECT_EQ(second.elbos, first.elbos);
    EXPECT_EQ(second.hardClusters, first.hardClusters);
}

TEST(VBxClustering, PsiOfAnotherLengthFallsBackToTheIdentityPrior) {
    const Rows X = twoGroups(3, 128, 0.1);
    const std::vector<int> labels = {0, 0, 0, 1, 1, 1};
    const VBxOutput identity = makeVBx(std::vector<double>(128, 1.0)).refine(X, labels);

    testsupport::CapturingLog log;
    const VBxOutput out = makeVBx(std::vector<double>(127, 5.0)).refine(X, labels);
    EXPECT_EQ(out.gamma, identity.gamma);
    EXPECT_EQ(out.elbos, identity.elbos);
    ASSERT_GE(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].message, "PLDA psi dimension (127) mismatches rho dimension (128); falling back to identity");
    ASSERT_EQ(log.stderrLines().size(), 1u);
    EXPECT_NE(log.stderrLines()[0].find("[WARN] [Korvane.OfflineVBx] PLDA psi dimension (127)"), std::string::npos);
}

TEST(VBxClustering, UnusableInputKeepsTheWarmStart) {
    struct Case {
        const char* what;
        Rows rho;
        std::vector<int> labels;
        std::int64_t sizeLimit;
        std::string error;
    };
    const Case cases[] = {
        {"frame count beyond the matrix routines",
         {{1, 2}, {3, 4}, {5, 6}},
         {0, 1, 1},
         2,
         "VBx failed to prepare BLAS arguments: ASR processing failed: VBx frame count exceeds supported range"},
        {"dimension beyond the matrix routines",
         {{1, 2, 3}, {3, 4, 5}},
         {0, 1},
         2,
         "VBx failed to prepare BLAS arguments: ASR processing failed: VBx feature dimension exceeds supported range"},
        {"a shorter rho vector",
         {{1, 2}, {3}, {5, 6}},
         {0, 1, 1},
         INT32_MAX,
         "VBx received rho vectors shorter than the first (2 values); keeping the warm-start assignment"},
        {"more labels than rho vectors",
         {{1, 2}, {3, 4}},
         {0, 1, 1},
         INT32_MAX,
         "VBx received 3 labels for 2 rho vectors; keeping the warm-start assignment"},
    };
    for (const Case& c : cases) {
        testsupport::CapturingLog log;
        const VBxOutput out =
            korvane::VBxClusteringTesting::refine(makeVBx(std::vector<double>(c.rho[0].size(), 1.0)), c.rho, c.labels, c.sizeLimit);
        // The unsmoothed one-hot start, uniform weights, no iterations.
        Rows gamma(c.rho.size(), std::vector<double>(2, 0.0));
        for (std::size_t t = 0; t < gamma.size(); ++t) gamma[t][std::size_t(c.labels[t])] = 1;
        EXPECT_EQ(out.gamma, gamma) << c.what;
        EXPECT_EQ(out.pi, (std::vector<double>{0.5, 0.5}));
        EXPECT_TRUE(out.elbos.empty());
        EXPECT_EQ(out.numClusters, 2);
        std::vector<int> hard;
        for (std::size_t t = 0; t < gamma.size(); ++t) hard.push_back(c.labels[t]);
        EXPECT_EQ(out.hardClusters, std::vector<std::vector<int>>{hard});
        EXPECT_TRUE(log.contains(c.error)) << c.what;
    }

    // No rho vectors, or empty ones: an empty output; only the latter is logged.
    testsupport::CapturingLog log;
    for (const Rows& rho : {Rows{}, Rows{{}, {}}}) {
        const VBxOutput out = makeVBx({}).refine(rho, {0, 1});
        EXPECT_TRUE(out.gamma.empty() && out.pi.empty() && out.hardClusters.empty() && out.elbos.empty());
        EXPECT_EQ(out.numClusters, 0);
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{"VBx received empty feature vectors"});
}
