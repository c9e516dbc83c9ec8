#pragma once

#include <string>

namespace velto {

// Shows a transcript that is not pasted (or a failure) for the user to read
// and copy. Main thread only.
class TranscriptPresenting {
public:
    virtual ~TranscriptPresenting() = default;
    virtual void show(const std::string& text) = 0;
};

}  // namespace velto
