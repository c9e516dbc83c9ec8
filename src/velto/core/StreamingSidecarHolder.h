#pragma once

#include <qcoro/qcorotask.h>

namespace velto {

// An engine that keeps a streaming recognizer beside it for partial texts.
class StreamingSidecarHolder {
public:
    virtual ~StreamingSidecarHolder() = default;
    // Releases that recognizer (its model files are gone); never fails.
    virtual QCoro::Task<> dropStreamingSidecar() = 0;
};

}  // namespace velto
