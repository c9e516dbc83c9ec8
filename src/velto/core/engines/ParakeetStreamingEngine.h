#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "korvane/asr/parakeet/streaming/StreamingModelVariant.h"
#include "velto/core/ASREngine.h"
#include "velto/core/StreamingManagerHolder.h"

namespace korvane {
class StreamingAsrManager;
}

namespace velto {

// Makes a new, unloaded streaming recognizer; injectable for tests.
using StreamingManagerFactory = std::function<std::shared_ptr<korvane::StreamingAsrManager>()>;
// The package's recognizer for the variant, with the default model configuration.
StreamingManagerFactory packageStreamingManagers(korvane::StreamingModelVariant variant);

// The engine over the package's Nemotron streaming recognizer (1120 ms
// chunks): live partial texts while the key is held, the recognizer's final
// text when it goes up. It also owns where that model lives on disk, which the
// settings window uses to show, test and delete it. Its operations run the
// package's blocking calls on worker threads and resume on the caller's
// thread; hold it in a shared pointer.
class ParakeetStreamingEngine : public ASREngine,
                                public StreamingManagerHolder,
                                public std::enable_shared_from_this<ParakeetStreamingEngine> {
public:
    static constexpr const char* standardDisplayName = "Parakeet Streaming";

    explicit ParakeetStreamingEngine(korvane::StreamingModelVariant variant = korvane::StreamingModelVariant::nemotron1120ms,
                                     StreamingManagerFactory makeManager = {});

    std::string displayName() const override { return standardDisplayName; }
    korvane::StreamingModelVariant variant() const { return variant_; }
    bool isPrepared() const { return manager_ != nullptr; }

    // Loads the recognizer (downloading its model first when it is not on
    // disk, with the progress in the log) and runs one second of silence
    // through it. A failure leaves the engine unprepared.
    QCoro::Task<> prepare() override;
    // The whole file through the recognizer in one piece: the empty text for a
    // file without frames; the file's own errors unchanged;
    // ASRError::recognizerUnavailable when it does not fit one buffer;
    // ASRError::underlying when the recognizer fails on it.
    QCoro::Task<std::string> transcribe(std::filesystem::path audioFileURL) override;
    // A NemotronLiveSession over the reset recognizer; nothing when the engine
    // could not be prepared.
    QCoro::Task<std::shared_ptr<LiveSession>> startLive() override;
    // Lets go of the recognizer; the next use loads it again.
    QCoro::Task<> dropManager() override;

    // <data home>/Korvane/Models/nemotron-streaming/1120ms; nothing on disk is
    // created or examined.
    static std::filesystem::path modelCacheDirectory();
    // Both the model's metadata and its 8-bit encoder exist in that folder;
    // only existence is tested.
    static bool isModelDownloaded();
    // Deletes the folder; when the model still tests as present (the folder
    // could not go), its two marker files go one by one. Never fails.
    static void clearCacheDirectory();

    // Loads the recognizer's models, blocking; a download of the Nemotron
    // model logs its progress.
    static void loadModels(korvane::StreamingAsrManager& manager, std::stop_token stop = {});

private:
    // One second of silence through every step; failures are only logged.
    static void runPipelineWarmup(korvane::StreamingAsrManager& manager);
    QCoro::Task<std::shared_ptr<korvane::StreamingAsrManager>> preparedManager();

    korvane::StreamingModelVariant variant_;
    StreamingManagerFactory makeManager_;
    std::shared_ptr<korvane::StreamingAsrManager> manager_;
};

}  // namespace velto
