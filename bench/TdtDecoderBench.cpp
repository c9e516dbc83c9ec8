// The token-and-duration decoder's loop over one 188-frame window with a scripted joint, against the
// floor of the same number of bare joint predictions; and a whole single-window transcription
// through tiny programs, against its preprocessor and encoder alone.
//
// Counters: "per_step" and "per_token" are the time of one joint step and of one emitted token;
// "allocs_per_step" counts every heap allocation of an iteration (the runtime's included) per step.
#include <benchmark/benchmark.h>

#include "korvane/asr/parakeet/tdt/AllocationCounter.h"
#include "korvane/asr/parakeet/tdt/TdtFakeModels.h"
#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/decoder/ReusableJointInputProvider.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderV3.h"
#include "korvane/shared/ANEMemoryUtils.h"
#include "korvane/shared/AppLogger.h"
#include "platform/ml/Model.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/TdtProgramModels.h"

namespace {

using platform::ml::MultiArray;
using Type = platform::ml::MultiArrayDataType;
constexpr int frames = 188;
constexpr int hidden = 1024;

// Tokens spread evenly over the window, each moving the decoder one frame on.
tdttest::JointReply scripted(int frame, int tokens) {
    tdttest::JointReply reply;
    reply.durationBin = 1;
    if ((frame + 1) * tokens / frames != frame * tokens / frames) reply.token = 1 + frame % 7;
    return reply;
}

void setCounters(benchmark::State& state, double steps, double tokens, std::size_t allocations) {
    using benchmark::Counter;
    state.counters["per_step"] = Counter(steps, Counter::kIsIterationInvariantRate | Counter::kInvert);
    if (tokens > 0) state.counters["per_token"] = Counter(tokens, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations()) / steps;
}

void BM_DecoderLoop(benchmark::State& state) {
    const int tokens = static_cast<int>(state.range(0));
    const auto network = tdttest::makePredictionNetwork();
    const auto joint = tdttest::makeJoint(hidden, [tokens](int frame) { return scripted(frame, tokens); });
    const MultiArray encoderOutput = tdttest::frameIndexEncoderOutput(frames, hidden, true);
    korvane::TdtDecoderV3 decoder(korvane::AppLogger("TDT"), korvane::ASRConfig::defaultConfig());
    korvane::TdtDecoderState decoderState(2);
    std::size_t recorded = 0, allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        decoderState.reset();
        joint.frames->clear();
        network.fed->clear();
        state.ResumeTiming();
        allocationcount::Scope scope;
        const auto hypothesis =
            decoder.decodeWithTimings(encoderOutput, *network.model, *joint.model, decoderState,
                                      {.encoderSequenceLength = frames, .actualAudioFrames = frames, .isLastChunk = true});
        allocations += scope.count();
        recorded = hypothesis.ySequence.size();
    }
    setCounters(state, static_cast<double>(joint.frames->size()), static_cast<double>(recorded), allocations);
}
BENCHMARK(BM_DecoderLoop)->ArgName("tokens")->Arg(0)->Arg(50)->Arg(150)->UseRealTime();

// The floor of the loop: as many joint predictions as a blank window takes (188 steps and 5 of
// flush), with the same provider and backings, and nothing else.
void BM_Baseline_BareJointPredictions(benchmark::State& state) {
    const auto joint = tdttest::makeJoint(hidden, [](int frame) { return scripted(frame, 0); });
    const korvane::ReusableJointInputProvider input(korvane::ANEMemoryUtils::createAlignedArray({1, hidden, 1}, Type::float32, true),
                                                    korvane::ANEMemoryUtils::createAlignedArray({1, 640, 1}, Type::float32, true));
    platform::ml::PredictionOptions options;
    options.outputBackings = {{"token_id", MultiArray({1, 1, 1}, Type::int32)},
                              {"token_prob", MultiArray({1, 1, 1}, Type::float32)},
                              {"duration", MultiArray({1, 1, 1}, Type::int32)}};
    constexpr int steps = frames + 5;
    std::size_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        joint.frames->clear();
        state.ResumeTiming();
        allocationcount::Scope scope;
        for (int i = 0; i < steps; ++i) benchmark::DoNotOptimize(joint.model->predict(input, options));
        allocations += scope.count();
    }
    setCounters(state, steps, 0, allocations);
}
BENCHMARK(BM_Baseline_BareJointPredictions)->UseRealTime();

struct Programs {
    testsupport::TemporaryDirectory dir{"ravik-bench"};
    korvane::AsrModels models;
    std::vector<float> recording;

    Programs() {
        const auto folder = tdttest::writeCodedModelSet(dir.path(), {{1, "\u2581a"}, {2, "b"}, {7883, "."}});
        for (const auto& [file, slot] : {std::pair{"Preprocessor", &korvane::AsrModels::preprocessor}, {"Encoder", &korvane::AsrModels::encoder},
                                          {"Decoder", &korvane::AsrModels::decoder}, {"JointDecisionv3", &korvane::AsrModels::joint}}) {
            models.*slot = platform::ml::Model::load(folder / (std::string(file) + ".mlmodelc"));
        }
        models.vocabulary = {{1, "\u2581a"}, {2, "b"}, {7883, "."}};
        std::vector<tdttest::CodedToken> tokens;
        for (int k = 0; k < 50; ++k) tokens.push_back({3 * k + 10, k % 2 + 1, 0.75f, 1});
        recording = tdttest::codedRecording(tokens, 240000);
    }
};

Programs& programs() {
    static Programs p;
    return p;
}

void BM_SingleWindowTranscription(benchmark::State& state) {
    korvane::AsrManager manager(korvane::ASRConfig::defaultConfig(), programs().models);
    korvane::TdtDecoderState decoderState(2);
    std::size_t tokens = 0;
    for (auto _ : state) {
        decoderState.reset();
        tokens = manager.transcribe(programs().recording, decoderState).tokenTimings->size();
    }
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_SingleWindowTranscription)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the transcription costs before decoding starts.
void BM_Baseline_PreprocessorAndEncoder(benchmark::State& state) {
    const auto& models = programs().models;
    MultiArray audio({1, 240000}, Type::float32), length({1}, Type::int32);
    std::copy(programs().recording.begin(), programs().recording.end(), audio.data<float>());
    length.data<std::int32_t>()[0] = 240000;
    const platform::ml::DictionaryFeatureProvider input({{"audio_signal", audio}, {"audio_length", length}});
    for (auto _ : state) benchmark::DoNotOptimize(models.encoder->predict(models.preprocessor->predict(input)));
}
BENCHMARK(BM_Baseline_PreprocessorAndEncoder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
