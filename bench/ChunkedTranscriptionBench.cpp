// Long recordings through tiny programs on disk. The real-time factor of a 10-minute recording
// transcribed in overlapping windows on 1, 2 and 4 workers, against its 15-second pieces
// transcribed one after another through the single-window path (the same model work without
// overlap, merging or workers). And the peak resident memory of the disk-backed path for a
// 1-minute and a 1-hour file, each transcribed in a child process of its own.
//
// Counters: "rtfx" is seconds of audio per second of processing; "before_MB" is the child's peak
// resident set with the models loaded, "peak_MB" its peak after the transcription and
// "growth_MB" the difference.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "korvane/shared/SystemInfo.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/ml/ModelConfiguration.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/TdtProgramModels.h"

extern char** environ;

namespace {

constexpr std::size_t minuteSamples = 960000;  // 750 encoder frames
constexpr std::size_t windowSamples = 240000;

const testsupport::TemporaryDirectory& workspace() {
    static const testsupport::TemporaryDirectory directory;
    return directory;
}

std::filesystem::path modelFolder() {
    static const std::filesystem::path folder = [] {
        std::map<int, std::string> vocabulary;
        for (int id = 1; id <= 8; ++id) vocabulary[id] = "\u2581w" + std::to_string(id);
        return tdttest::writeCodedModelSet(workspace().path(), vocabulary, true);
    }();
    return folder;
}

korvane::AsrModels loadModels(const std::filesystem::path& folder) {
    return korvane::AsrModels::load(folder, korvane::MLModelConfigurationUtils::defaultConfiguration(platform::ml::ComputeUnits::cpuOnly),
                                    korvane::AsrModelVersion::v3, korvane::ParakeetEncoderPrecision::int8);
}

// A minute of speech-like tokens, one every 7 frames; repeated minutes join without a seam.
const std::vector<float>& codedMinute() {
    static const std::vector<float> minute = [] {
        std::vector<tdttest::CodedToken> tokens;
        for (int frame = 3, k = 0; frame < 748; frame += 7, ++k) tokens.push_back({frame, k % 8 + 1, 0.875f, 1});
        return tdttest::codedRecording(tokens, minuteSamples);
    }();
    return minute;
}

std::vector<float> codedRecording(std::size_t minutes) {
    std::vector<float> samples;
    samples.reserve(minutes * minuteSamples);
    for (std::size_t m = 0; m < minutes; ++m) samples.insert(samples.end(), codedMinute().begin(), codedMinute().end());
    return samples;
}

void setRealTimeFactor(benchmark::State& state, std::size_t samples) {
    state.counters["rtfx"] = benchmark::Counter(static_cast<double>(samples) / 16000.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ChunkedTranscription(benchmark::State& state) {
    const std::vector<float> recording = codedRecording(10);
    korvane::ASRConfig config;
    config.parallelChunkConcurrency = static_cast<int>(state.range(0));
    korvane::AsrManager manager(config, loadModels(modelFolder()));
    for (auto _ : state) {
        // The samples are handed over, as the converter's are; copying them is not the work measured.
        state.PauseTiming();
        std::vector<float> samples = recording;
        state.ResumeTiming();
        korvane::TdtDecoderState decoderState(2);
        const auto result = manager.transcribe(std::move(samples), decoderState);
        benchmark::DoNotOptimize(result.text.data());
    }
    setRealTimeFactor(state, recording.size());
}
BENCHMARK(BM_ChunkedTranscription)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_WindowsOneAfterAnother(benchmark::State& state) {
    const std::vector<float> recording = codedRecording(10);
    korvane::AsrManager manager(korvane::ASRConfig::defaultConfig(), loadModels(modelFolder()));
    for (auto _ : state) {
        for (std::size_t start = 0; start < recording.size(); start += windowSamples) {
            korvane::TdtDecoderState decoderState(2);
            const auto end = recording.begin() + static_cast<std::ptrdiff_t>(std::min(start + windowSamples, recording.size()));
            const auto result = manager.transcribe(std::vector<float>(recording.begin() + static_cast<std::ptrdiff_t>(start), end), decoderState);
            benchmark::DoNotOptimize(result.text.data());
        }
    }
    setRealTimeFactor(state, recording.size());
}
BENCHMARK(BM_Baseline_WindowsOneAfterAnother)->Unit(benchmark::kMillisecond)->UseRealTime();

// Written a minute at a time, so the writer never holds the whole recording.
std::filesystem::path recordingFile(std::size_t minutes) {
    const auto path = workspace().path() / ("recording-" + std::to_string(minutes) + ".wav");
    if (std::filesystem::exists(path)) return path;
    const auto format = *platform::audio::AudioFormat::make(platform::audio::CommonFormat::float32, 16000, 1, false);
    auto file = platform::audio::AudioFile::createForWriting(path, format);
    platform::audio::PcmBuffer minute(format, static_cast<std::uint32_t>(minuteSamples));
    minute.assignChannel(0, codedMinute().data(), static_cast<std::uint32_t>(minuteSamples));
    minute.setFrameLength(static_cast<std::uint32_t>(minuteSamples));
    for (std::size_t m = 0; m < minutes; ++m) file.write(minute);
    file.close();
    return path;
}

// In the child: peak resident bytes before and after a disk-backed transcription of the file.
int measureDiskBacked(const char* file, const char* folder) {
    const korvane::AsrModels models = loadModels(folder);
    korvane::AsrManager manager(korvane::ASRConfig::defaultConfig(), models);
    const auto before = korvane::SystemInfo::peakResidentMemoryBytes();
    korvane::TdtDecoderState decoderState(2);
    const auto result = manager.transcribe(std::filesystem::path(file), decoderState);
    const auto after = korvane::SystemInfo::peakResidentMemoryBytes();
    if (!before || !after || result.text.empty()) return 1;
    std::printf("%llu %llu\n", static_cast<unsigned long long>(*before), static_cast<unsigned long long>(*after));
    return 0;
}

void BM_DiskBackedPeakMemory(benchmark::State& state) {
    const auto file = recordingFile(static_cast<std::size_t>(state.range(0)));
    const std::string folder = modelFolder().string();
    const std::string fileText = file.string();
    for (auto _ : state) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return state.SkipWithError("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        char childFlag[] = "--disk-backed-child";
        char* arguments[] = {const_cast<char*>("/proc/self/exe"), childFlag, const_cast<char*>(fileText.c_str()),
                             const_cast<char*>(folder.c_str()), nullptr};
        pid_t child = 0;
        const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        std::string output;
        char buffer[256];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
        ::close(pipeEnds[0]);
        int status = 0;
        if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return state.SkipWithError("the measuring child failed");
        unsigned long long before = 0, after = 0;
        if (std::sscanf(output.c_str(), "%llu %llu", &before, &after) != 2) return state.SkipWithError("no figures from the child");
        constexpr double megabyte = 1024.0 * 1024.0;
        state.counters["before_MB"] = static_cast<double>(before) / megabyte;
        state.counters["peak_MB"] = static_cast<double>(after) / megabyte;
        state.counters["growth_MB"] = static_cast<double>(after - before) / megabyte;
    }
}
BENCHMARK(BM_DiskBackedPeakMemory)->ArgName("minutes")->Arg(1)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--disk-backed-child") == 0) return measureDiskBacked(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
