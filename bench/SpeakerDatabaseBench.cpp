// The chunked diarizer's speaker database and the diarization error rate.
//
// BM_AssignSpeaker/N: one assignSpeaker over N stored speakers (random unit 256-value
// embeddings, seeded), for a voice none of them matches and whose speech is too short to create
// a speaker, so the database stays as it was: the normalisation and the scan. Against it:
// BM_Baseline_DotProductLoop/N, a plain loop of dot products (one accumulator, as written by
// hand) over the same embeddings in one contiguous block, keeping the largest; and
// BM_Floor_VectorDot/N, the same loop with the package's vectorised dot product.
// BM_AssignSpeakerJoin/N: a voice that joins its closest speaker (distance between the two
// thresholds, so only the duration changes).
//
// BM_DiarizationDER: one hour at a 10 ms step, 10 reference speakers in turns of 1 to 8 s with
// some overlap, against a hypothesis with jittered boundaries, relabelled and split turns and
// false alarms, collar 0.5 s. Against it: BM_Baseline_FrameTable, the same counts from Boolean
// frame tables visited frame by frame (given the mapping compute() found).
//
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "korvane/diarizer/clustering/SpeakerManager.h"
#include "korvane/diarizer/core/DiarizationDER.h"
#include "korvane/diarizer/core/FrameTableDER.h"
#include "korvane/diarizer/offline/utils/VDSPOperations.h"
#include "platform/dsp/Reduction.h"

namespace {

constexpr std::size_t length = 256;

std::vector<float> randomUnit(std::mt19937& rng) {
    std::normal_distribution<float> normal;
    std::vector<float> v(length);
    for (float& x : v) x = normal(rng);
    return korvane::VDSPOperations::l2Normalize(v);
}

struct Database {
    korvane::SpeakerManager manager{0.84f, 0.56f, 1.0f, 2.0f};
    std::vector<float> block;  // the same embeddings, contiguous
    std::vector<float> stranger;
    std::vector<float> nearFirst;
};

const Database& database(std::size_t speakers) {
    static std::map<std::size_t, Database> cache;
    auto found = cache.find(speakers);
    if (found != cache.end()) return found->second;
    Database& db = cache[speakers];
    std::mt19937 rng(38);
    for (std::size_t i = 0; i < speakers; ++i) {
        const auto e = randomUnit(rng);
        db.manager.upsertSpeaker(korvane::Speaker({.id = std::to_string(i + 1), .currentEmbedding = e, .duration = 5}));
        db.block.insert(db.block.end(), e.begin(), e.end());
    }
    db.stranger = randomUnit(rng);
    // Cosine 0.3 with the first stored voice (distance 0.7).
    const auto& first = db.manager.getSpeaker("1")->currentEmbedding;
    const auto other = randomUnit(rng);
    std::vector<float> mixed(length);
    const float dot = platform::dsp::dot(other.data(), first.data(), length);
    std::vector<float> orthogonal(length);
    for (std::size_t i = 0; i < length; ++i) orthogonal[i] = other[i] - dot * first[i];
    orthogonal = korvane::VDSPOperations::l2Normalize(orthogonal);
    for (std::size_t i = 0; i < length; ++i) mixed[i] = 0.3f * first[i] + std::sqrt(1 - 0.09f) * orthogonal[i];
    db.nearFirst = mixed;
    return db;
}

void BM_AssignSpeaker(benchmark::State& state) {
    auto manager = database(static_cast<std::size_t>(state.range(0))).manager;
    const auto& query = database(static_cast<std::size_t>(state.range(0))).stranger;
    for (auto _ : state) {
        const korvane::Speaker* speaker = manager.assignSpeaker(query, 0.5f);
        benchmark::DoNotOptimize(speaker);
    }
    if (manager.speakerCount() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("the database changed");
}
BENCHMARK(BM_AssignSpeaker)->Arg(10)->Arg(100)->Arg(1000);

void BM_AssignSpeakerJoin(benchmark::State& state) {
    auto manager = database(static_cast<std::size_t>(state.range(0))).manager;
    const auto& query = database(static_cast<std::size_t>(state.range(0))).nearFirst;
    for (auto _ : state) {
        const korvane::Speaker* speaker = manager.assignSpeaker(query, 0.5f);
        benchmark::DoNotOptimize(speaker);
    }
    if (manager.getSpeaker("1")->rawEmbeddings.size() != 0) state.SkipWithError("the speaker's embedding changed");
}
BENCHMARK(BM_AssignSpeakerJoin)->Arg(10)->Arg(100)->Arg(1000);

void BM_Baseline_DotProductLoop(benchmark::State& state) {
    const auto& db = database(static_cast<std::size_t>(state.range(0)));
    const auto speakers = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::size_t best = speakers;
        float bestDot = -2;
        for (std::size_t s = 0; s < speakers; ++s) {
            const float* e = db.block.data() + s * length;
            float dot = 0;
            for (std::size_t i = 0; i < length; ++i) dot += e[i] * db.stranger[i];
            if (dot > bestDot) {
                bestDot = dot;
                best = s;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_Baseline_DotProductLoop)->Arg(10)->Arg(100)->Arg(1000);

void BM_Floor_VectorDot(benchmark::State& state) {
    const auto& db = database(static_cast<std::size_t>(state.range(0)));
    const auto speakers = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::size_t best = speakers;
        float bestDot = -2;
        for (std::size_t s = 0; s < speakers; ++s) {
            const float dot = platform::dsp::dot(db.block.data() + s * length, db.stranger.data(), length);
            if (dot > bestDot) {
                bestDot = dot;
                best = s;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_Floor_VectorDot)->Arg(10)->Arg(100)->Arg(1000);

struct Hour {
    std::vector<korvane::DERSpeakerSegment> ref, hyp;
    std::map<std::string, std::string> mapping;
};

const Hour& hour() {
    static const Hour data = [] {
        Hour h;
        std::mt19937 rng(38);
        std::uniform_real_distribution<double> turn(1, 8), gap(-0.5, 1.5), jitter(-0.2, 0.2), unit(0, 1);
        std::uniform_int_distribution<int> speaker(0, 9);
        double t = 0;
        while (t < 3600) {
            const double end = std::min(3600.0, t + turn(rng));
            const int who = speaker(rng);
            h.ref.push_back({"ref" + std::to_string(who), t, end});
            // The hypothesis: permuted labels, boundaries off by up to 0.2 s, 5% relabelled,
            // 5% split in two with a new label on the second half, 3% with a false alarm.
            const std::string label = "hyp" + std::to_string((who * 7 + 3) % 10);
            const double start = std::max(0.0, t + jitter(rng)), stop = end + jitter(rng);
            const double roll = unit(rng);
            if (roll < 0.05) {
                h.hyp.push_back({"hyp" + std::to_string(speaker(rng)), start, stop});
            } else if (roll < 0.10) {
                const double middle = (start + stop) / 2;
                h.hyp.push_back({label, start, middle});
                h.hyp.push_back({"hyp" + std::to_string(speaker(rng)), middle, stop});
            } else {
                h.hyp.push_back({label, start, stop});
            }
            if (unit(rng) < 0.03) h.hyp.push_back({"hyp" + std::to_string(speaker(rng)), start, start + 1});
            t = std::max(end + gap(rng), t + 0.5);
        }
        h.mapping = korvane::DiarizationDER::compute(h.ref, h.hyp, 0.01, 0.5).mapping;
        return h;
    }();
    return data;
}

void BM_DiarizationDER(benchmark::State& state) {
    const auto& h = hour();
    double der = 0;
    for (auto _ : state) {
        const auto result = korvane::DiarizationDER::compute(h.ref, h.hyp, 0.01, 0.5);
        // A pointer, as DoNotOptimize on a double in a register can garble it with this compiler.
        benchmark::DoNotOptimize(&result);
        der = result.der;
    }
    state.counters["der"] = der;
    state.counters["segments"] = static_cast<double>(h.ref.size() + h.hyp.size());
}
BENCHMARK(BM_DiarizationDER)->Unit(benchmark::kMillisecond);

void BM_Baseline_FrameTable(benchmark::State& state) {
    const auto& h = hour();
    double confusion = 0;
    for (auto _ : state) {
        const auto score = diarizertests::frameTableScore(h.ref, h.hyp, 0.01, 0.5, h.mapping);
        benchmark::DoNotOptimize(&score);
        confusion = score.confusion;
    }
    state.counters["confusion"] = confusion;
}
BENCHMARK(BM_Baseline_FrameTable)->Unit(benchmark::kMillisecond);

}  // namespace
