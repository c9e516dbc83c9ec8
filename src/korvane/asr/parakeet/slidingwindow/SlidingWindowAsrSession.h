#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>

#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrConfig.h"
#include "korvane/asr/parakeet/streaming/StreamingModelVariant.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/AudioStream.h"

namespace korvane {

class SlidingWindowAsrManager;
class StreamingAsrManager;

// Live recognition for several audio sources at once: one batch model set, loaded once, shared by
// a running sliding-window recognizer per source; and, apart from those, at most one streaming
// recognizer per source with models of its own. Thread-safe; nothing waits for the lock while a
// model set loads or a recognizer starts.
class SlidingWindowAsrSession {
public:
    using EngineFactory = std::function<std::unique_ptr<StreamingAsrManager>(StreamingModelVariant variant)>;

    // `engineFactory` makes the streaming recognizers; by default the variant's own manager with
    // a default model configuration.
    explicit SlidingWindowAsrSession(EngineFactory engineFactory = {});
    ~SlidingWindowAsrSession();
    SlidingWindowAsrSession(const SlidingWindowAsrSession&) = delete;
    SlidingWindowAsrSession& operator=(const SlidingWindowAsrSession&) = delete;

    // Fetches and loads the version 3 model set (int8 encoder) from the model cache, unless loaded.
    void loadModels(std::stop_token stop = {});
    // The source's running recognizer: an existing one as it is (the configuration is then not
    // used), else a new one on the shared models, which are loaded first when needed. Throws
    // SlidingWindowAsrError::modelsNotLoaded, or what loading or starting throws.
    std::shared_ptr<SlidingWindowAsrManager> createStream(AudioSource source, const SlidingWindowAsrConfig& config);
    std::shared_ptr<SlidingWindowAsrManager> getStream(AudioSource source) const;
    // Forgets the source's recognizer and cleans it up.
    void removeStream(AudioSource source);
    std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>> activeStreams() const;

    // The source's streaming recognizer: an existing one as it is (the variant is then not used),
    // else a new one of the variant once its models have loaded; their failure is thrown.
    std::shared_ptr<StreamingAsrManager> createEngine(StreamingModelVariant variant, AudioSource source);
    std::shared_ptr<StreamingAsrManager> getEngine(AudioSource source) const;
    // Forgets the source's streaming recognizer.
    void removeEngine(AudioSource source);

    // Cancels every stream, resets every engine (ignoring failures), forgets them all and drops
    // the model set.
    void cleanup();

private:
    const AppLogger logger_{"SlidingWindowSession"};
    const EngineFactory engineFactory_;

    mutable std::mutex mutex_;
    std::shared_ptr<const AsrModels> loadedModels_;
    std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>> streams_;
    std::map<AudioSource, std::shared_ptr<StreamingAsrManager>> engines_;
};

}  // namespace korvane
