#pragma once

#include <qcoro/qcorotask.h>

namespace velto {

// An engine that recognises with a streaming recognizer of its own.
class StreamingManagerHolder {
public:
    virtual ~StreamingManagerHolder() = default;
    // Releases that recognizer (its model files are gone); the next use loads
    // it again. Never fails.
    virtual QCoro::Task<> dropManager() = 0;
};

}  // namespace velto
