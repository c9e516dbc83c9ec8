// The offline clustering road for one hour of audio (1,800 windows × 3 local speakers = 5,400
// embeddings of 256 values around 8 voices, with a few stray embeddings that agglomerative
// clustering leaves on their own, and their 128-value rho vectors): agglomerative clustering,
// VBx for 20 iterations, k-means re-clustering to the 8 speakers asked for, and the assignment of
// every embedding to its most similar centroid. The floor is one double-precision Gram product
// of the embeddings (cblas_dgemm, n × 256 by 256 × n), the least work an exact all-pairs method
// does. Everything runs on one thread; road and floor are timed alternately.
//
// Counters: "ratio" is the median of road time / floor time over the iterations; "road_ms" and
// "floor_ms" are medians; "ahc_ms", "vbx_kmeans_ms" and "assign_ms" split the road; "clusters"
// is the agglomerative cluster count. The memory benchmark runs the road once in a child process:
// "peak_growth_MB" is its peak resident set minus the one before the road, "gram_MB" the size of
// the floor's output matrix for comparison; the child is a fresh process so it reuses no memory
// of earlier runs.
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "OfflineFixtures.h"
#include "korvane/diarizer/offline/OfflineDiarizerManager.h"
#include "korvane/diarizer/offline/clustering/AHCClustering.h"
#include "korvane/diarizer/offline/clustering/KMeansClustering.h"
#include "korvane/diarizer/offline/clustering/SpeakerCountConstraints.h"
#include "korvane/diarizer/offline/clustering/VBxClustering.h"
#include "korvane/shared/SystemInfo.h"
#include "platform/ml/FunctionModel.h"
#include "support/TemporaryDirectory.h"

extern "C" void openblas_set_num_threads(int);
extern char** environ;

namespace {

using Rows = std::vector<std::vector<double>>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t embeddingDimension = 256;
constexpr std::size_t rhoDimension = 128;
constexpr int voices = 8;

struct Recording {
    Rows embeddings;
    Rows rho;
    std::vector<double> flat;  // the embeddings row-major, for the floor
};

// Embedding i belongs to voice i mod 8 (three local speakers per window), except one in 200,
// which points nowhere in particular.
Recording makeRecording(std::size_t n) {
    std::mt19937_64 random(20240611);
    std::normal_distribution<double> normal;
    Rows centres(voices, std::vector<double>(embeddingDimension));
    for (auto& centre : centres) {
        double norm = 0;
        for (double& v : centre) {
            v = normal(random);
            norm += v * v;
        }
        for (double& v : centre) v /= std::sqrt(norm);
    }
    Recording recording;
    recording.flat.reserve(n * embeddingDimension);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double> e(embeddingDimension);
        const bool stray = i % 200 == 199;
        for (std::size_t k = 0; k < embeddingDimension; ++k) {
            e[k] = stray ? normal(random) / 16 : centres[i % voices][k] + 0.03 * normal(random);
        }
        std::vector<double> rho(rhoDimension);
        for (std::size_t k = 0; k < rhoDimension; ++k) rho[k] = 4 * (e[k] - e[k + rhoDimension]);
        recording.flat.insert(recording.flat.end(), e.begin(), e.end());
        recording.embeddings.push_back(std::move(e));
        recording.rho.push_back(std::move(rho));
    }
    return recording;
}

const korvane::VBxClustering& vbx() {
    static const korvane::VBxClustering clustering = [] {
        korvane::OfflineDiarizerConfig config;
        config.vbx.convergenceTolerance = 0;  // all 20 iterations
        std::vector<double> psi(rhoDimension);
        for (std::size_t k = 0; k < rhoDimension; ++k) psi[k] = 2.0 / (1.0 + 0.05 * double(k));
        return korvane::VBxClustering(config, korvane::PLDATransform(nullptr, psi));
    }();
    return clustering;
}

struct RoadTimes {
    double ahc = 0, vbxKMeans = 0, assign = 0;
    int clusters = 0;
    double total() const { return ahc + vbxKMeans + assign; }
};

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

RoadTimes runRoad(const Recording& recording) {
    RoadTimes times;
    const auto start = Clock::now();
    const std::vector<int> labels = korvane::AHCClustering().cluster(recording.embeddings, 0.6);
    const auto clustered = Clock::now();
    const auto constraints = korvane::SpeakerCountConstraints::resolve(int(labels.size()), voices, std::nullopt, std::nullopt);
    const korvane::VBxOutput out = vbx().refineWithConstraints(recording.rho, recording.embeddings, labels, constraints);
    const auto refined = Clock::now();

    // Assignment: the centroid of largest cosine similarity, through one matrix product.
    const std::size_t n = recording.embeddings.size(), k = out.centroids.size();
    std::vector<double> centroids(k * embeddingDimension), scores(n * k);
    for (std::size_t c = 0; c < k; ++c) {
        double norm = 0;
        for (double v : out.centroids[c]) norm += v * v;
        for (std::size_t j = 0; j < embeddingDimension; ++j) centroids[c * embeddingDimension + j] = out.centroids[c][j] / std::sqrt(norm);
    }
    cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasTrans, int(n), int(k), int(embeddingDimension), 1.0, recording.flat.data(),
                int(embeddingDimension), centroids.data(), int(embeddingDimension), 0.0, scores.data(), int(k));
    std::vector<int> assignments(n);
    for (std::size_t i = 0; i < n; ++i) assignments[i] = int(std::max_element(&scores[i * k], &scores[i * k] + k) - &scores[i * k]);
    benchmark::DoNotOptimize(assignments.data());
    const auto assigned = Clock::now();

    times.ahc = seconds(start, clustered);
    times.vbxKMeans = seconds(clustered, refined);
    times.assign = seconds(refined, assigned);
    times.clusters = *std::max_element(labels.begin(), labels.end()) + 1;
    return times;
}

double runFloor(const Recording& recording, std::vector<double>& gram) {
    const auto n = int(recording.embeddings.size());
    const auto start = Clock::now();
    cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, n, int(embeddingDimension), 1.0, recording.flat.data(), int(embeddingDimension),
                recording.flat.data(), int(embeddingDimension), 0.0, gram.data(), n);
    benchmark::DoNotOptimize(gram.data());
    return seconds(start, Clock::now());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

void BM_ClusteringRoadAgainstGramFloor(benchmark::State& state) {
    openblas_set_num_threads(1);
    const Recording recording = makeRecording(std::size_t(state.range(0)));
    std::vector<double> gram(recording.embeddings.size() * recording.embeddings.size());
    std::vector<double> ratios, roads, floors, ahc, vbxKMeans, assign;
    int clusters = 0;
    for (auto _ : state) {
        const double floor = runFloor(recording, gram);
        const RoadTimes road = runRoad(recording);
        state.SetIterationTime(road.total());
        ratios.push_back(road.total() / floor);
        roads.push_back(road.total());
        floors.push_back(floor);
        ahc.push_back(road.ahc);
        vbxKMeans.push_back(road.vbxKMeans);
        assign.push_back(road.assign);
        clusters = road.clusters;
    }
    state.counters["ratio"] = median(ratios);
    state.counters["road_ms"] = median(roads) * 1e3;
    state.counters["floor_ms"] = median(floors) * 1e3;
    state.counters["ahc_ms"] = median(ahc) * 1e3;
    state.counters["vbx_kmeans_ms"] = median(vbxKMeans) * 1e3;
    state.counters["assign_ms"] = median(assign) * 1e3;
    state.counters["clusters"] = clusters;
}
BENCHMARK(BM_ClusteringRoadAgainstGramFloor)
    ->ArgName("n")
    ->Arg(1000)
    ->Arg(5400)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// A model that adds the time of every prediction of the wrapped one to a shared counter.
std::shared_ptr<platform::ml::Model> timed(std::shared_ptr<platform::ml::Model> inner,
                                           std::shared_ptr<std::atomic<long long>> nanoseconds) {
    return std::make_shared<platform::ml::FunctionModel>(
        inner->description(), [inner, nanoseconds](const platform::ml::FeatureProvider& input, platform::ml::ModelState*) {
            const auto start = Clock::now();
            auto output = inner->predict(input);
            *nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
            return output;
        });
}

void BM_OfflinePipeline(benchmark::State& state) {
    openblas_set_num_threads(1);
    const double audioSeconds = double(state.range(0));
    testsupport::TemporaryDirectory folder;
    const auto predictions = std::make_shared<std::atomic<long long>>(0);
    korvane::OfflineDiarizerModels models;
    models.segmentationModel = timed(offlinetests::segmentationBundle().load(folder.path()), predictions);
    models.fbankModel = timed(offlinetests::fbankBundle().load(folder.path()), predictions);
    models.embeddingModel = timed(offlinetests::embeddingBundle().load(folder.path()), predictions);
    models.pldaRhoModel = timed(offlinetests::pldaRhoBundle().load(folder.path()), predictions);
    models.pldaPsi.assign(128, 2.0);
    // Turns of 4 s, the voices alternating (+1 and −10, as the manager tests use them).
    const auto samples = std::size_t(audioSeconds) * offlinetests::tinySampleRate;
    std::vector<std::tuple<std::size_t, std::size_t, float>> turns;
    const std::size_t turn = 4 * offlinetests::tinySampleRate;
    for (std::size_t start = 0, i = 0; start < samples; start += turn, ++i)
        turns.emplace_back(start, std::min(samples, start + turn), i % 2 ? -10.0f : 1.0f);
    const auto audio = offlinetests::offsets(samples, turns);
    korvane::OfflineDiarizerManager manager(offlinetests::tinyConfig());
    manager.initialize(models);

    std::vector<double> rtf, outside;
    for (auto _ : state) {
        *predictions = 0;
        const auto start = Clock::now();
        auto result = manager.process(audio);
        const double elapsed = seconds(start, Clock::now());
        benchmark::DoNotOptimize(result.segments.data());
        state.SetIterationTime(elapsed);
        rtf.push_back(elapsed / audioSeconds);
        outside.push_back(std::max(0.0, 1.0 - double(predictions->load()) * 1e-9 / elapsed));
    }
    state.counters["rtf"] = median(rtf);
    state.counters["outside_models"] = median(outside);
}
BENCHMARK(BM_OfflinePipeline)->ArgName("seconds")->Arg(60)->Arg(3600)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

long peakResidentKilobytes() {
    const auto bytes = korvane::SystemInfo::peakResidentMemoryBytes();
    return bytes ? long(*bytes / 1024) : -1;
}

// In a fresh child process: the growth of the peak resident set over one run of the road.
int measureRoadMemory(std::size_t n) {
    openblas_set_num_threads(1);
    const Recording recording = makeRecording(n);
    // Start the peak from the current resident set.
    if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
    const long before = peakResidentKilobytes();
    runRoad(recording);
    const long after = peakResidentKilobytes();
    if (before < 0 || after < 0) return 1;
    std::printf("%ld\n", after - before);
    return 0;
}

void BM_ClusteringRoadPeakMemory(benchmark::State& state) {
    const std::string size = std::to_string(state.range(0));
    for (auto _ : state) {
        int channel[2];
        if (pipe(channel) != 0) return state.SkipWithError("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, channel[0]);
        char flag[] = "--road-memory-child";
        char* arguments[] = {const_cast<char*>("/proc/self/exe"), flag, const_cast<char*>(size.c_str()), nullptr};
        pid_t child = 0;
        const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(channel[1]);
        std::string output;
        char buffer[64];
        for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) output.append(buffer, std::size_t(got));
        close(channel[0]);
        int status = 0;
        long growth = -1;
        if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(output.c_str(), "%ld", &growth) != 1) {
            return state.SkipWithError("the measuring child failed");
        }
        const double n = double(state.range(0));
        state.counters["peak_growth_MB"] = double(growth) / 1024;
        state.counters["gram_MB"] = n * n * sizeof(double) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_ClusteringRoadPeakMemory)->ArgName("n")->Arg(1000)->Arg(5400)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--road-memory-child") == 0) return measureRoadMemory(std::size_t(std::stoul(argv[2])));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
