#include "korvane/tts/magpie/pipeline/synthesize/MagpieSynthesizer.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <optional>

#include "korvane/tts/magpie/MagpieConstants.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/assets/MagpieConstantsLoader.h"
#include "korvane/tts/magpie/assets/MagpieModelStore.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieChunker.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieTokenizer.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpieNanocodec.h"
#include "platform/ml/Model.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;
using Rows = std::vector<std::vector<std::int32_t>>;

// The nice value of background work at utility priority, as the audio code uses.
constexpr int utilityNiceness = 5;

struct NanocodecJobResult {
    int chunkIndex = 0;
    std::vector<float> samples;
    double seconds = 0;
};

std::size_t characterCount(std::string_view text) {
    return platform::text::graphemeCount(text);
}

std::vector<float> decode(const std::shared_ptr<platform::ml::Model>& model, std::int64_t numCodebooks, const Rows& rows) {
    return MagpieNanocodec(model, numCodebooks, MagpieConstants::codecSamplesPerFrame).decode(rows);
}

// Decodes one chunk's codes on a thread of its own at a lowered priority; the returned future
// waits for the thread when it is dropped, so no job outlives the call that started it.
std::future<NanocodecJobResult> startNanoChunkTask(std::shared_ptr<platform::ml::Model> model, std::int64_t numCodebooks, Rows rows,
                                                   int chunkIndex, std::function<Clock::time_point()> now) {
    return std::async(std::launch::async,
                      [model = std::move(model), numCodebooks, rows = std::move(rows), chunkIndex, now = std::move(now)] {
                          ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), utilityNiceness);
                          const auto start = now();
                          NanocodecJobResult result;
                          result.chunkIndex = chunkIndex;
                          result.samples = decode(model, numCodebooks, rows);
                          result.seconds = std::chrono::duration<double>(now() - start).count();
                          return result;
                      });
}

void addTimings(MagpieSynthesisTimings& timings, const MagpieSynthesizer::ChunkFrames& frames) {
    timings.textEncoderSeconds += frames.textEncoderSeconds;
    timings.prefillSeconds += frames.prefillSeconds;
    timings.arLoopSeconds += frames.arLoopSeconds;
    timings.decoderStepSeconds += frames.decoderStepSeconds;
    timings.samplerSeconds += frames.samplerSeconds;
}

}  // namespace

MagpieSynthesizer::MagpieSynthesizer(std::shared_ptr<MagpieModelStore> store, std::shared_ptr<MagpieTokenizer> tokenizer,
                                     Dependencies dependencies)
    : store_(std::move(store)), tokenizer_(std::move(tokenizer)), dependencies_(std::move(dependencies)) {
    // Without them every call would run into a null pointer; neither can be loaded later.
    if (!store_ || !tokenizer_) throw MagpieError::notInitialized();
    if (!dependencies_.now) dependencies_.now = [] { return Clock::now(); };
}

MagpieSynthesizer::~MagpieSynthesizer() = default;

MagpieSynthesisOptions MagpieSynthesizer::warmupOptions() {
    MagpieSynthesisOptions options;
    options.temperature = 1.0f;
    options.topK = 1;
    options.maxSteps = 16;
    options.minFrames = 32;
    options.cfgScale = 1.0f;
    options.seed = 0;
    options.peakNormalize = false;
    options.allowIpaOverride = false;
    return options;
}

void MagpieSynthesizer::peakNormalize(std::span<float> samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    if (!(peak > 0)) return;
    const float scale = MagpieConstants::peakTarget / peak;
    for (float& s : samples) s *= scale;
}

double MagpieSynthesizer::secondsSince(Clock::time_point start) const {
    return std::chrono::duration<double>(dependencies_.now() - start).count();
}

MagpieSynthesisResult MagpieSynthesizer::synthesize(std::string_view text, MagpieSpeaker speaker, MagpieLanguage language,
                                                    const MagpieSynthesisOptions& options) {
    std::lock_guard lock(mutex_);
    const std::vector<MagpieTextChunk> chunks = MagpieChunker::chunk(text, language);
    logger_.info("Chunker produced " + std::to_string(chunks.size()) + " chunk(s) from " + std::to_string(characterCount(text)) +
                 "-char input (lang=" + std::string(rawValue(language)) + ")");
    if (chunks.size() < 2) return synthesizeChunk(tokenizer_->tokenize(text, language, options), speaker, options);

    const auto codec = store_->nanocodecDecoder();
    const std::int64_t numCodebooks = store_->constants()->config.numCodebooks;
    MagpieSynthesisOptions chunkOptions = options;
    chunkOptions.peakNormalize = false;

    std::vector<std::vector<float>> results(chunks.size());
    MagpieSynthesisResult result;
    // Declared after `results`: on an error the jobs are waited for before anything they fill goes.
    std::optional<std::future<NanocodecJobResult>> pending;
    std::optional<std::future<NanocodecJobResult>> started;
    const auto collect = [&](std::future<NanocodecJobResult>& job) {
        NanocodecJobResult done = job.get();
        result.timings.nanocodecSeconds += done.seconds;
        results.at(static_cast<std::size_t>(done.chunkIndex)) = std::move(done.samples);
    };
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const MagpieTextChunk& chunk = chunks[i];
        logger_.info("Synthesizing chunk " + std::to_string(i + 1) + "/" + std::to_string(chunks.size()) + " (" +
                     std::to_string(characterCount(chunk.text)) + " chars, est " + std::to_string(chunk.estimatedCodes) + " codes)");
        const MagpieTokenizedText tokenized = tokenizer_->tokenize(chunk.text, language, chunkOptions);
        ChunkFrames frames = generateFrames(tokenized, speaker, chunkOptions);
        result.codeCount += frames.numFrames;
        started = startNanoChunkTask(codec, numCodebooks, std::move(frames.codebookRows), static_cast<int>(i), dependencies_.now);
        if (pending) collect(*pending);
        pending = std::move(started);
        started.reset();
        addTimings(result.timings, frames);
        result.finishedOnEos = frames.finishedOnEos;
    }
    collect(*pending);

    for (std::size_t j = 0; j < chunks.size(); ++j) {
        result.samples.insert(result.samples.end(), results[j].begin(), results[j].end());
        if (j + 1 < chunks.size() && chunks[j].pauseAfterMs > 0) {
            const std::int64_t pause = std::int64_t{chunks[j].pauseAfterMs} * MagpieConstants::audioSampleRate / 1000;
            result.samples.insert(result.samples.end(), static_cast<std::size_t>(pause), 0.0f);
        }
    }
    if (options.peakNormalize) peakNormalize(result.samples);
    result.sampleRate = static_cast<int>(MagpieConstants::audioSampleRate);
    return result;
}

MagpieSynthesisResult MagpieSynthesizer::synthesize(const MagpiePhonemeTokens& phonemes, MagpieSpeaker speaker,
                                                    const MagpieSynthesisOptions& options) {
    std::lock_guard lock(mutex_);
    return synthesizeChunk(tokenizer_->pad(phonemes), speaker, options);
}

MagpieSynthesisResult MagpieSynthesizer::synthesize(const MagpieTokenizedText& tokenized, MagpieSpeaker speaker,
                                                    const MagpieSynthesisOptions& options) {
    std::lock_guard lock(mutex_);
    return synthesizeChunk(tokenized, speaker, options);
}

MagpieSynthesizer::ChunkFrames MagpieSynthesizer::synthesizeFrames(const MagpieTokenizedText& tokenized, MagpieSpeaker speaker,
                                                                   const MagpieSynthesisOptions& options) {
    std::lock_guard lock(mutex_);
    return generateFrames(tokenized, speaker, options);
}

MagpieSynthesisResult MagpieSynthesizer::synthesizeChunk(const MagpieTokenizedText& tokenized, MagpieSpeaker speaker,
                                                         const MagpieSynthesisOptions& options) {
    ChunkFrames frames = generateFrames(tokenized, speaker, options);
    const auto codec = store_->nanocodecDecoder();
    const auto constants = store_->constants();

    const auto start = dependencies_.now();
    MagpieSynthesisResult result;
    result.samples = decode(codec, constants->config.numCodebooks, frames.codebookRows);
    const double codecSeconds = secondsSince(start);
    logger_.info("nanocodec done in " + platform::text::formatFixed(codecSeconds * 1000.0, 0) + "ms");

    if (options.peakNormalize) peakNormalize(result.samples);
    result.sampleRate = static_cast<int>(MagpieConstants::audioSampleRate);
    result.codeCount = frames.numFrames;
    result.finishedOnEos = frames.finishedOnEos;
    addTimings(result.timings, frames);
    result.timings.nanocodecSeconds = codecSeconds;
    return result;
}

void MagpieSynthesizer::warmup() {
    std::lock_guard lock(mutex_);
    const MagpieSynthesisOptions options = warmupOptions();
    const MagpieTokenizedText tokenized = tokenizer_->tokenize(".", MagpieLanguage::english, options);
    const ChunkFrames frames = generateFrames(tokenized, MagpieSpeaker::john, options);
    const auto constants = store_->constants();
    const auto codec = store_->nanocodecDecoder();
    decode(codec, constants->config.numCodebooks, frames.codebookRows);
    logger_.info("Warmup complete (text_encoder + prefill + decoder_step + nanocodec)");
}

}  // namespace korvane
