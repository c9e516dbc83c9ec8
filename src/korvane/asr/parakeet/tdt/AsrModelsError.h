#pragma once

#include <filesystem>
#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// Failures of the batch model sets (also thrown by the CTC model loaders).
class AsrModelsError : public platform::Error {
public:
    enum class Kind { modelNotFound, downloadFailed, loadingFailed, modelCompilationFailed };

    static AsrModelsError modelNotFound(const std::string& name, const std::filesystem::path& location) {
        AsrModelsError error(Kind::modelNotFound, "ASR model '" + name + "' not found at: " + location.string(), name);
        error.location_ = location;
        return error;
    }
    static AsrModelsError downloadFailed(const std::string& message) {
        return AsrModelsError(Kind::downloadFailed, "Failed to download ASR models: " + message, message);
    }
    static AsrModelsError loadingFailed(const std::string& message) {
        return AsrModelsError(Kind::loadingFailed, "Failed to load ASR models: " + message, message);
    }
    static AsrModelsError modelCompilationFailed(const std::string& message) {
        return AsrModelsError(Kind::modelCompilationFailed,
                              "Failed to compile ASR models: " + message + ". Try deleting the models and re-downloading.", message);
    }

    Kind kind() const { return kind_; }
    // The model name of modelNotFound; the message of the other cases.
    const std::string& detail() const { return detail_; }
    // The location of modelNotFound.
    const std::filesystem::path& location() const { return location_; }

private:
    AsrModelsError(Kind kind, std::string description, std::string detail)
        : Error(std::move(description)), kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
    std::filesystem::path location_;
};

}  // namespace korvane
