#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "velto/core/ASREngine.h"
#include "velto/core/StreamingSidecarHolder.h"
#include "velto/core/engines/ParakeetStreamingEngine.h"

namespace korvane {
class AsrManager;
class StreamingAsrManager;
}  // namespace korvane

namespace velto {

// The engine over the package's batch recognizer, Parakeet TDT v3 with the
// 8-bit encoder: each finished recording is transcribed in one pass. For
// partial texts while the key is held it borrows the Nemotron streaming
// recognizer as a side-car, but only once that model is on disk. Its
// operations run the package's blocking calls on worker threads and resume on
// the caller's thread; hold it in a shared pointer.
class ParakeetEngine : public ASREngine, public StreamingSidecarHolder, public std::enable_shared_from_this<ParakeetEngine> {
public:
    static constexpr const char* standardDisplayName = "Parakeet TDT v3";
    static constexpr int decoderLayers = 2;

    // `makeSidecar` makes the side-car's recognizer (default: the package's
    // Nemotron 1120 ms one).
    explicit ParakeetEngine(StreamingManagerFactory makeSidecar = {});

    std::string displayName() const override { return standardDisplayName; }
    bool isPrepared() const { return manager_ != nullptr; }
    bool hasStreamingSidecar() const { return streamingSidecar_ != nullptr; }

    // Downloads the model set when it is not on disk (progress in the log),
    // loads it and builds the recognizer; once prepared it does nothing. A
    // failure (the package's error, unchanged) leaves the engine unprepared.
    QCoro::Task<> prepare() override;
    // The recognizer's text, trimmed of white space and line breaks at both
    // ends, from a fresh decoder state for every file.
    QCoro::Task<std::string> transcribe(std::filesystem::path audioFileURL) override;
    // A session over the side-car when the streaming model is on disk (it is
    // never downloaded for this), loading the side-car the first time and
    // resetting it every time; nothing otherwise.
    QCoro::Task<std::shared_ptr<LiveSession>> startLive() override;
    QCoro::Task<> dropStreamingSidecar() override;

private:
    StreamingManagerFactory makeSidecar_;
    std::shared_ptr<korvane::AsrManager> manager_;
    std::shared_ptr<korvane::StreamingAsrManager> streamingSidecar_;
};

}  // namespace velto
