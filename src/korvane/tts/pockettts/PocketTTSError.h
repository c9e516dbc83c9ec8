#pragma once

#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// The PocketTTS synthesizer's public error type. Every case carries one text.
class PocketTTSError : public platform::Error {
public:
    enum class Kind { downloadFailed, corruptedModel, modelNotFound, processingFailed };

    static PocketTTSError downloadFailed(std::string detail) { return {Kind::downloadFailed, "Download failed: " + detail, detail}; }
    static PocketTTSError corruptedModel(std::string detail) { return {Kind::corruptedModel, "Model " + detail + " is corrupted", detail}; }
    static PocketTTSError modelNotFound(std::string detail) { return {Kind::modelNotFound, "Model " + detail + " not found", detail}; }
    static PocketTTSError processingFailed(std::string detail) { return {Kind::processingFailed, "Processing failed: " + detail, detail}; }

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }
    bool operator==(const PocketTTSError& other) const { return kind_ == other.kind_ && detail_ == other.detail_; }

private:
    PocketTTSError(Kind kind, std::string description, std::string detail)
        : Error(std::move(description)), kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

}  // namespace korvane
