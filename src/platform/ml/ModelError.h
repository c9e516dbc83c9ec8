#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/sys/Error.h"

namespace platform::ml {

// Every failure of the model runtime: unreadable or malformed bundles, bad programs, inputs
// that do not match the description, and failures while a prediction runs.
class ModelError : public platform::Error {
public:
    enum class Kind {
        io,               // a bundle file could not be read or written
        invalidBundle,    // missing or malformed files, weights that do not match their constants
        invalidProgram,   // the program text or its types and shapes are wrong
        invalidInput,     // a prediction input is missing or does not match the description
        invalidOutput,    // an output backing does not fit, or a model produced a wrong output
        invalidState,     // a state that does not belong to the model
        invalidArray,     // a multi-array request outside its storage or shape
        predictionFailed  // a prediction could not be computed (bad indices, sizes out of range)
    };

    Kind kind() const { return kind_; }

    static ModelError io(const std::filesystem::path& path, const std::string& reason);
    static ModelError invalidBundle(const std::filesystem::path& path, const std::string& reason);
    // At a place in the program text; `token` is the offending text.
    static ModelError invalidProgram(int line, int column, const std::string& token, const std::string& message);
    static ModelError invalidInput(const std::string& message);
    static ModelError invalidOutput(const std::string& message);
    static ModelError invalidState(const std::string& message);
    static ModelError invalidArray(const std::string& message);
    static ModelError predictionFailed(const std::string& message);

private:
    ModelError(Kind kind, std::string text) : Error(std::move(text)), kind_(kind) {}
    Kind kind_;
};

}  // namespace platform::ml
