#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "korvane/tts/pockettts/PocketTtsLanguage.h"
#include "korvane/tts/pockettts/assets/PocketTtsVoiceData.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Streaming.h"

namespace korvane {

// One long stream of speech for texts that arrive piece by piece, in one voice. The voice is
// prefilled into the KV cache once; every text (an utterance) is chunked and generated in order
// on the session's own thread, and its frames carry the utterance's index. Blank texts are
// skipped without counting.
//
// Releasing the last handle of the session acts as finish(): the buffered texts are still
// generated, then the frames end and the thread exits. Cancelling the frames, stopping a wait for
// the next frame, or releasing every frames handle acts as cancel().
class PocketTtsSession {
public:
    struct Core;

    // Made by makeSession, which starts the core's thread.
    PocketTtsSession(std::shared_ptr<Core> core, PocketTtsSynthesizer::FrameStream frames);
    ~PocketTtsSession();
    PocketTtsSession(const PocketTtsSession&) = delete;
    PocketTtsSession& operator=(const PocketTtsSession&) = delete;

    // The session's output. The session keeps it for the caller until the first call; from then
    // on the caller's handles alone keep it alive.
    PocketTtsSynthesizer::FrameStream frames() const;

    // Adds a text to generate; does nothing once the texts are finished.
    void enqueue(std::string text) const;
    // No more texts: those buffered are generated, then the frames end.
    void finish() const;
    // Stops generation after the step in progress, drops the buffered texts and ends the frames
    // without an error; returns once the session's thread has ended.
    void cancel() const;

private:
    std::shared_ptr<Core> core_;
    mutable std::mutex framesMutex_;
    mutable std::optional<PocketTtsSynthesizer::FrameStream> unclaimedFrames_;
    const PocketTtsSynthesizer::FrameStream::Weak frames_;
};

namespace PocketTtsSynthesizer {

// Needs a bound model store. Every error comes before the session exists: the context, the
// store's missing pieces in order, the Mimi state, the BOS tensor, the voice prefill (a cloned
// voice needs a bos_before_voice of 1024 values) and an invalid temperature.
std::shared_ptr<PocketTtsSession> makeSession(const PocketTtsVoiceData& voiceData, float temperature, std::optional<std::uint64_t> seed,
                                              PocketTtsLanguage language);
// The same over models already taken from a store, checked first (requireLoaded).
std::shared_ptr<PocketTtsSession> makeSession(SynthesisModels models, const PocketTtsVoiceData& voiceData, float temperature,
                                              std::optional<std::uint64_t> seed, PocketTtsLanguage language);

}  // namespace PocketTtsSynthesizer

}  // namespace korvane
