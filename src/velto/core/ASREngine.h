#pragma once

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <memory>
#include <string>

#include "velto/core/LiveSession.h"

namespace velto {

// A speech engine of the application, held as a shared reference. Engines are
// built unprepared and prepare themselves on first use; a failed preparation
// leaves the engine as it was, so the next call tries again. Callers keep the
// operations of one engine apart; its work runs off the main thread.
class ASREngine {
public:
    virtual ~ASREngine() = default;

    virtual std::string displayName() const = 0;
    // Makes the engine ready to transcribe without further downloads; may be
    // called any number of times.
    virtual QCoro::Task<> prepare() = 0;
    // The transcript of a finished recording in any format the audio files
    // can be read in; may be empty. The file stays the caller's.
    virtual QCoro::Task<std::string> transcribe(std::filesystem::path audioFileURL) = 0;
    // A session for the recording about to start, or nothing when the engine
    // offers no live recognition.
    virtual QCoro::Task<std::shared_ptr<LiveSession>> startLive() = 0;
};

}  // namespace velto
