#pragma once

#include <functional>
#include <stop_token>
#include <string>

namespace platform::audio {
class PcmBuffer;
}

namespace korvane {

// Receives the running transcript; may be called from any thread.
using PartialTranscriptCallback = std::function<void(const std::string& transcript)>;

// A live recognizer: audio is appended in pieces, whole chunks are decoded on request and the
// transcript grows. Implementations are thread-safe and run one operation at a time; callers
// issue the calls of one utterance in order:
//
//     manager.loadModels();
//     manager.reset();
//     while (capturing) { manager.appendAudio(buffer); manager.processBufferedAudio(); manager.getPartialTranscript(); }
//     std::string text = manager.finish();
//
// The partial-transcript callback runs on the thread of the operation that decoded the chunk,
// before that operation returns, and never while the manager is locked: it may call back in.
class StreamingAsrManager {
public:
    virtual ~StreamingAsrManager() = default;

    // The model and its chunk length, for people.
    virtual std::string displayName() const = 0;
    // Makes sure the model set is in the cache (downloading it when needed), loads it and
    // zeroes the streaming state. A stop request ends a download with its cancellation error.
    virtual void loadModels(std::stop_token stop = {}) = 0;
    // Converts the buffer to 16 kHz mono and queues the samples; decodes nothing. On a
    // conversion error nothing is queued.
    virtual void appendAudio(const platform::audio::PcmBuffer& buffer) = 0;
    // Decodes every whole chunk queued, in order; a remainder waits for more audio.
    virtual void processBufferedAudio() = 0;
    // Decodes everything still queued (the last chunk padded with silence) and returns the text
    // of the utterance, clearing it. The encoder and decoder context stays: reset() comes next.
    virtual std::string finish() = 0;
    // Empties the queue and the transcript and zeroes the encoder and decoder state; the models
    // and the callback stay.
    virtual void reset() = 0;
    // reset(), then releases the models; loadModels() is needed again. Never throws.
    virtual void cleanup() = 0;
    virtual void setPartialTranscriptCallback(PartialTranscriptCallback callback) = 0;
    // The transcript so far, without decoding; empty while no vocabulary is loaded.
    virtual std::string getPartialTranscript() const = 0;
};

}  // namespace korvane
