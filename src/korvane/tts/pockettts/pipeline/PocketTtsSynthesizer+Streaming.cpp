#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

#include "korvane/shared/AppLogger.h"
#include "korvane/shared/AudioWAV.h"
#include "korvane/shared/StringUtils.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsBundle.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsModelStore.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Context.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Streaming.h"
#include "korvane/tts/shared/AudioPostProcessor.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/concurrency/WorkerThread.h"
#include "platform/text/NumberFormat.h"

namespace korvane::PocketTtsSynthesizer {

namespace cc = platform::concurrency;

namespace {

constexpr float sampleRate = PocketTtsConstants::audioSampleRate;
constexpr float deEssAmount = -3.0f;

// The models and state of one stream.
struct StreamingGenerator {
    FrameGenerator frames;
    std::vector<TextChunk> chunks;

    // Ends the stream in every case: after the last chunk, at a stop, or with the first error.
    void generate(const FrameStream::Continuation& continuation, std::stop_token stop) {
        const auto chunkCount = static_cast<std::int64_t>(chunks.size());
        const auto sink = [&](AudioFrame frame) { continuation.yield(std::move(frame)); };
        try {
            for (std::int64_t i = 0; i < chunkCount; ++i) {
                frames.generateChunk(chunks[static_cast<std::size_t>(i)], i, chunkCount, std::nullopt, sink, stop);
                if (stop.stop_requested()) break;
            }
        } catch (...) {
            continuation.fail(std::current_exception());
            return;
        }
        continuation.finish();
    }
};

FrameStream makeStream(std::shared_ptr<StreamingGenerator> generator) {
    auto [stream, continuation] = FrameStream::make();
    auto worker = std::make_shared<cc::WorkerThread>([generator = std::move(generator), continuation = continuation](std::stop_token stop) {
        generator->generate(continuation, std::move(stop));
    });
    // Also runs on the generation thread when it finishes, where it only requests the stop. The
    // readers keep the thread, so that releasing the stream waits for its very end.
    continuation.setOnTermination([worker](cc::StreamTermination) { worker->stop(); });
    continuation.keepWhileRead(cc::WorkerThread::waitingHandle(std::move(worker), true));
    return stream;
}

}  // namespace

void checkTemperature(float temperature) {
    if (!std::isfinite(temperature) || temperature < 0) {
        throw PocketTTSError::processingFailed("Invalid temperature: " + platform::text::shortestDescription(temperature));
    }
}

FrameStream synthesizeStreaming(std::string_view text, const std::string& voice, const SynthesisOptions& options) {
    const auto voiceData = currentModelStore().voiceData(voice);
    return synthesizeStreaming(text, *voiceData, options);
}

FrameStream synthesizeStreaming(std::string_view text, const PocketTtsVoiceData& voiceData, const SynthesisOptions& options) {
    const auto& store = currentModelStore();
    logger().info("PocketTTS streaming synthesis with custom voice: " + StringUtils::quotedExcerpt(text));
    return synthesizeStreaming(takeModels(store), text, voiceData, options);
}

FrameStream synthesizeStreaming(SynthesisModels models, std::string_view text, const PocketTtsVoiceData& voiceData,
                                const SynthesisOptions& options) {
    requireLoaded(models);
    const auto& [temperature, seed, maxTokensPerChunk, language] = options;
    auto chunks = chunkTextWithMetadata(text, models.constants->tokenizer, maxTokensPerChunk, language);
    auto voice = std::make_shared<const PocketTtsVoiceData>(voiceData);
    auto generator = std::make_shared<StreamingGenerator>(StreamingGenerator{
        FrameGenerator(
            std::move(models), [&](const SynthesisModels&) { return FrameGenerator::Voice(voice); }, temperature, seed, language, logger()),
        std::move(chunks)});
    checkTemperature(temperature);
    return makeStream(std::move(generator));
}

SynthesisResult synthesize(std::string_view text, const std::string& voice, const SynthesisOptions& options, bool deEss,
                           std::stop_token stop) {
    const auto voiceData = currentModelStore().voiceData(voice, stop);
    return synthesize(text, *voiceData, options, deEss, std::move(stop));
}

SynthesisResult synthesize(std::string_view text, const PocketTtsVoiceData& voiceData, const SynthesisOptions& options, bool deEss,
                           std::stop_token stop) {
    logger().info("PocketTTS synthesizing with custom voice: " + StringUtils::quotedExcerpt(text));
    const auto start = std::chrono::steady_clock::now();
    const auto stream = synthesizeStreaming(text, voiceData, options);

    SynthesisResult result;
    while (auto frame = stream.next(stop)) {
        result.samples.insert(result.samples.end(), frame->samples.begin(), frame->samples.end());
        ++result.frameCount;
    }
    if (stop.stop_requested()) {
        logger().info("PocketTTS synthesis cancelled after " + std::to_string(result.frameCount) + " frames");
        throw cc::CancellationError();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    logger().info("Generated " + std::to_string(result.frameCount) + " frames in " + platform::text::formatFixed(elapsed.count(), 2) + "s");

    if (deEss) AudioPostProcessor::applyTtsPostProcessing(result.samples, sampleRate, deEssAmount, false);
    result.audio = AudioWAV::data(result.samples, sampleRate);
    logger().info("Audio duration: " +
                  platform::text::formatFixed(static_cast<double>(result.samples.size()) / static_cast<double>(sampleRate), 2) + "s");
    return result;
}

}  // namespace korvane::PocketTtsSynthesizer
