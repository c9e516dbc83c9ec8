#pragma once

#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// The general error of the package's speech synthesizers.
class TTSError : public platform::Error {
public:
    enum class Kind { downloadFailed, corruptedModel, modelNotFound, processingFailed };

    static TTSError downloadFailed(const std::string& detail);
    static TTSError corruptedModel(const std::string& name);
    static TTSError modelNotFound(const std::string& name);
    static TTSError processingFailed(const std::string& detail);

    Kind kind() const { return kind_; }
    // The case's text: a detail for downloadFailed and processingFailed, a model name otherwise.
    const std::string& detail() const { return detail_; }

private:
    TTSError(Kind kind, std::string description, std::string detail)
        : Error(std::move(description)), kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

}  // namespace korvane
