#include "korvane/tts/pockettts/pipeline/PocketTtsSession.h"

#include "korvane/shared/AppLogger.h"
#include "korvane/shared/TextTrimming.h"
#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsBundle.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsModelStore.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Context.h"
#include "platform/concurrency/Channel.h"
#include "platform/concurrency/WorkerThread.h"

namespace korvane {

namespace cc = platform::concurrency;
using PocketTtsSynthesizer::FrameStream;

namespace {

const AppLogger& sessionLogger() {
    static const AppLogger instance("PocketTtsSession");
    return instance;
}

}  // namespace

struct PocketTtsSession::Core {
    Core(PocketTtsSynthesizer::FrameGenerator frames, PocketTtsLanguage language, FrameStream::Continuation frameContinuation)
        : frames(std::move(frames)), language(language), frameContinuation(std::move(frameContinuation)) {}

    PocketTtsSynthesizer::FrameGenerator frames;
    const PocketTtsLanguage language;
    const cc::Channel<std::string> texts;
    const FrameStream::Continuation frameContinuation;
    std::shared_ptr<cc::WorkerThread> worker;  // set once by start()

    // The thread holds the core; the frames' end reaches it weakly.
    static void start(const std::shared_ptr<Core>& core) {
        core->worker = std::make_shared<cc::WorkerThread>([core](std::stop_token stop) { core->generateLoop(stop); });
        core->frameContinuation.setOnTermination([weak = std::weak_ptr<Core>(core)](cc::StreamTermination) {
            if (const auto alive = weak.lock()) alive->cancel();
        });
        // The readers keep the thread too, so that releasing the frames waits for its very end.
        core->frameContinuation.keepWhileRead(cc::WorkerThread::waitingHandle(core->worker, false));
    }

    void cancel() const {
        worker->requestStop();
        texts.finish();
        worker->join();  // returns at once on the session's own thread
    }

    void generateLoop(const std::stop_token& stop) {
        std::int64_t utterance = 0;
        try {
            while (const auto text = texts.next(stop)) {
                if (stop.stop_requested()) break;
                const std::string trimmed = TextTrimming::trimmingWhitespaceAndNewlines(*text);
                if (trimmed.empty()) continue;
                const auto chunks = PocketTtsSynthesizer::chunkTextWithMetadata(trimmed, frames.models().constants->tokenizer,
                                                                                PocketTtsConstants::maxTokensPerChunk, language);
                const auto chunkCount = static_cast<std::int64_t>(chunks.size());
                sessionLogger().info("Session enqueued '" + trimmed + "', " + std::to_string(chunkCount) + " chunk(s)");
                for (std::int64_t i = 0; i < chunkCount && !stop.stop_requested(); ++i) {
                    frames.generateChunk(
                        chunks[static_cast<std::size_t>(i)], i, chunkCount, utterance,
                        [this](PocketTtsSynthesizer::AudioFrame frame) { frameContinuation.yield(std::move(frame)); }, stop);
                }
                ++utterance;
            }
        } catch (...) {
            frameContinuation.fail(std::current_exception());
            return;
        }
        frameContinuation.finish();
    }
};

PocketTtsSession::PocketTtsSession(std::shared_ptr<Core> core, FrameStream frames)
    : core_(std::move(core)), unclaimedFrames_(frames), frames_(frames) {}

PocketTtsSession::~PocketTtsSession() {
    core_->texts.finish();
}

FrameStream PocketTtsSession::frames() const {
    std::lock_guard lock(framesMutex_);
    if (unclaimedFrames_) return *std::exchange(unclaimedFrames_, std::nullopt);
    return frames_.lock();
}

void PocketTtsSession::enqueue(std::string text) const {
    core_->texts.send(std::move(text));
}

void PocketTtsSession::finish() const {
    core_->texts.finish();
}

void PocketTtsSession::cancel() const {
    core_->cancel();
}

namespace PocketTtsSynthesizer {

std::shared_ptr<PocketTtsSession> makeSession(const PocketTtsVoiceData& voiceData, float temperature, std::optional<std::uint64_t> seed,
                                              PocketTtsLanguage language) {
    return makeSession(takeModels(currentModelStore()), voiceData, temperature, seed, language);
}

std::shared_ptr<PocketTtsSession> makeSession(SynthesisModels models, const PocketTtsVoiceData& voiceData, float temperature,
                                              std::optional<std::uint64_t> seed, PocketTtsLanguage language) {
    requireLoaded(models);
    const auto prefillVoice = [&](const SynthesisModels& m) {
        auto cache = prefillVoiceKVCache(voiceData, m.constants->bosBeforeVoice, *m.condStep, m.condLayerKeys);
        sessionLogger().info("Session voice prefill at position " + std::to_string(kvCachePosition(cache)));
        return FrameGenerator::Voice(std::move(cache));
    };
    FrameGenerator frames(std::move(models), prefillVoice, temperature, seed, language, sessionLogger());
    checkTemperature(temperature);

    auto [stream, continuation] = FrameStream::make();
    auto core = std::make_shared<PocketTtsSession::Core>(std::move(frames), language, std::move(continuation));
    PocketTtsSession::Core::start(core);
    return std::make_shared<PocketTtsSession>(std::move(core), std::move(stream));
}

}  // namespace PocketTtsSynthesizer

}  // namespace korvane
