#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>

#include "FrameTableDER.h"
#include "korvane/diarizer/core/DiarizationDER.h"

using namespace korvane;
using Segments = std::vector<DERSpeakerSegment>;
using Mapping = std::map<std::string, std::string>;

namespace {

void expectResult(const DERResult& r, double miss, double falseAlarm, double confusion, double total, const Mapping& mapping) {
    EXPECT_NEAR(r.miss, miss, 1e-9);
    EXPECT_NEAR(r.falseAlarm, falseAlarm, 1e-9);
    EXPECT_NEAR(r.confusion, confusion, 1e-9);
    EXPECT_NEAR(r.totalRefSpeech, total, 1e-9);
    EXPECT_NEAR(r.der, total > 0 ? (miss + falseAlarm + confusion) / total : 0, 1e-12);
    EXPECT_EQ(r.mapping, mapping);
}

// Frames in common under a mapping, and the most any one-to-one mapping reaches (by trying all).
std::pair<std::int64_t, std::int64_t> mappedAndBestOverlap(const diarizertests::FrameTableScore& score, const Mapping& mapping) {
    std::vector<std::string> hyps, refs;
    for (const auto& [key, frames] : score.common) {
        if (std::find(hyps.begin(), hyps.end(), key.first) == hyps.end()) hyps.push_back(key.first);
        if (std::find(refs.begin(), refs.end(), key.second) == refs.end()) refs.push_back(key.second);
    }
    std::int64_t mapped = 0;
    for (const auto& [h, r] : mapping) mapped += score.common.at({h, r});
    const std::size_t n = std::max(hyps.size(), refs.size());
    std::vector<std::size_t> columns(n);
    std::iota(columns.begin(), columns.end(), 0);
    std::int64_t best = 0;
    do {
        std::int64_t total = 0;
        for (std::size_t i = 0; i < hyps.size(); ++i) {
            if (columns[i] < refs.size()) total += score.common.at({hyps[i], refs[columns[i]]});
        }
        best = std::max(best, total);
    } while (std::next_permutation(columns.begin(), columns.end()));
    return {mapped, best};
}

}  // namespace

TEST(DiarizationDER, HandComputedFixture) {
    // At one frame a second: A 0-10 is split between X (frames 0-3: 4.5 s lies half-way and
    // goes to the lower frame) and Y (frames 4-9); Z covers B 10-20; W overlaps Z at 12-14;
    // reference C overlaps B at 15-17 with nobody for it in the hypothesis.
    const Segments ref = {{"A", 0, 10}, {"B", 10, 20}, {"C", 15, 17}};
    const Segments hyp = {{"X", 0, 4.5}, {"Y", 4.5, 10}, {"Z", 10, 20}, {"W", 12, 14}};
    // One-to-one: Y (6 frames) beats X (4) for A, so X's frames are confusion; W is false alarm; C is missed.
    const Mapping mapping = {{"Y", "A"}, {"Z", "B"}};
    expectResult(DiarizationDER::compute(ref, hyp, 1, 0), 2, 2, 4, 22, mapping);
    // A 2 s collar drops frames 0, 9-10, 14-17 and 19-20: X keeps frames 1-3 and C is not scored.
    expectResult(DiarizationDER::compute(ref, hyp, 1, 2), 0, 2, 3, 12, mapping);
}

TEST(DiarizationDER, EdgeCases) {
    expectResult(DiarizationDER::compute({}, {}, 0.01, 0.5), 0, 0, 0, 0, {});
    expectResult(DiarizationDER::compute({}, {{"X", 0, 5}}, 0.01, 0), 0, 5, 0, 0, {});
    expectResult(DiarizationDER::compute({{"A", 0, 10}}, {}, 0.01, 0), 10, 0, 0, 10, {});
    expectResult(DiarizationDER::compute({{"A", 0, 10}}, {{"X", 0, 10}}, 0.01, 0), 0, 0, 0, 10, {{"X", "A"}});
    // Frames 0-24 and 975-1000 lie within 0.25 s of a boundary.
    expectResult(DiarizationDER::compute({{"A", 0, 10}}, {{"X", 0, 10}}, 0.01, 0.5), 0, 0, 0, 9.5, {{"X", "A"}});
    // A split speaker: Y stays unmapped and its half is confusion.
    expectResult(DiarizationDER::compute({{"A", 0, 10}}, {{"X", 0, 5}, {"Y", 5, 10}}, 0.01, 0), 0, 0, 5, 10, {{"X", "A"}});
    // Two hypothesis speakers at once over one reference speaker: the second is false alarm.
    expectResult(DiarizationDER::compute({{"A", 0, 10}}, {{"X", 0, 10}, {"Y", 2, 4}}, 0.01, 0), 0, 2, 0, 10, {{"X", "A"}});
    // 1.004 s to 2.006 s covers frames 100 to 200; 0.5 s at a step of 1 goes to frame 0.
    expectResult(DiarizationDER::compute({{"A", 1.004, 2.006}}, {}, 0.01, 0), 1.01, 0, 0, 1.01, {});
    expectResult(DiarizationDER::compute({{"A", 0.5, 2}}, {}, 1, 0), 2, 0, 0, 2, {});
    // Empty segments add neither activity nor collars, but their end still sets the grid.
    expectResult(DiarizationDER::compute({{"A", 0, 2}, {"B", 30, 30}}, {{"X", 5, 3}}, 1, 10), 0, 0, 0, 0, {});
    // A hypothesis label that never overlaps its only reference stays unmapped.
    expectResult(DiarizationDER::compute({{"A", 0, 2}}, {{"X", 3, 4}}, 1, 0), 2, 1, 0, 2, {});
}

TEST(DiarizationDER, RefusesArgumentsOutsideTheMetric) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Segments one = {{"A", 0, 1}};
    struct Case {
        Segments ref, hyp;
        double step, collar;
    };
    for (const auto& c : std::vector<Case>{{one, one, 0, 0},
                                           {one, one, -0.01, 0},
                                           {one, one, nan, 0},
                                           {one, one, inf, 0},
                                           {one, one, 0.01, -0.1},
                                           {one, one, 0.01, nan},
                                           {one, one, 0.01, inf},
                                           {{{"A", nan, 1}}, one, 0.01, 0},
                                           {one, {{"X", 0, inf}}, 0.01, 0},
                                           {one, {{"X", -inf, 0}}, 0.01, 0},
                                           {{{"A", 0, 1e6}}, {}, 0.01, 0},
                                           {{}, {{"X", 0, 1}}, 1e-300, 0}}) {
        EXPECT_THROW(DiarizationDER::compute(c.ref, c.hyp, c.step, c.collar), std::invalid_argument) << c.step << " " << c.collar;
    }
    // The largest grid allowed: ⌈99999.99 / 0.001⌉ + 1 = 100 million frames.
    EXPECT_EQ(DiarizationDER::compute({{"A", 0, 99999.99}}, {}, 0.001, 0).miss, 99999.99);
}

TEST(DiarizationDER, AgreesWithTheFrameTableOnRandomDiarizations) {
    std::mt19937 rng(38);
    std::uniform_real_distribution<double> time(-1, 30), length(0, 6);
    std::uniform_int_distribution<int> labels(1, 4), count(0, 9);
    const std::vector<double> steps = {0.01, 0.1, 0.25, 1};
    for (int trial = 0; trial < 300; ++trial) {
        auto draw = [&](const std::string& prefix) {
            Segments segments;
            const int speakers = labels(rng);
            for (int i = count(rng); i > 0; --i) {
                const double start = std::round(time(rng) * 20) / 20;  // on 0.05 s, so halves occur
                segments.push_back({prefix + std::to_string(rng() % speakers), start, start + std::round(length(rng) * 20) / 20 - 0.5});
            }
            return segments;
        };
        const Segments ref = draw("r"), hyp = draw("h");
        const double step = steps[rng() % steps.size()];
        const double collar = (rng() % 3) * 0.5;
        const auto result = DiarizationDER::compute(ref, hyp, step, collar);
        const auto table = diarizertests::frameTableScore(ref, hyp, step, collar, result.mapping);
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        EXPECT_NEAR(result.miss, table.miss, 1e-9);
        EXPECT_NEAR(result.falseAlarm, table.falseAlarm, 1e-9);
        EXPECT_NEAR(result.confusion, table.confusion, 1e-9);
        EXPECT_NEAR(result.totalRefSpeech, table.totalRefSpeech, 1e-9);
        for (const auto& [h, r] : result.mapping) EXPECT_GT(table.common.at({h, r}), 0);
        const auto [mapped, best] = mappedAndBestOverlap(table, result.mapping);
        EXPECT_EQ(mapped, best);
    }
}
