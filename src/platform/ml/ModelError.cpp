#include "platform/ml/ModelError.h"

namespace platform::ml {

namespace {
// Keeps error texts readable whatever bytes a hostile program holds.
std::string printable(const std::string& token) {
    std::string out;
    for (unsigned char c : token) {
        if (out.size() >= 48) {
            out += "...";
            break;
        }
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            static const char* digits = "0123456789ABCDEF";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}
}  // namespace

ModelError ModelError::io(const std::filesystem::path& path, const std::string& reason) {
    return ModelError(Kind::io, "Cannot read model file \"" + path.string() + "\": " + reason);
}

ModelError ModelError::invalidBundle(const std::filesystem::path& path, const std::string& reason) {
    return ModelError(Kind::invalidBundle, "Invalid model bundle \"" + path.string() + "\": " + reason);
}

ModelError ModelError::invalidProgram(int line, int column, const std::string& token, const std::string& message) {
    std::string text = "Invalid model program at line " + std::to_string(line) + ", column " + std::to_string(column);
    if (!token.empty()) text += " (at '" + printable(token) + "')";
    return ModelError(Kind::invalidProgram, text + ": " + message);
}

ModelError ModelError::invalidInput(const std::string& message) { return ModelError(Kind::invalidInput, "Invalid model input: " + message); }
ModelError ModelError::invalidOutput(const std::string& message) {
    return ModelError(Kind::invalidOutput, "Invalid model output: " + message);
}
ModelError ModelError::invalidState(const std::string& message) { return ModelError(Kind::invalidState, "Invalid model state: " + message); }
ModelError ModelError::invalidArray(const std::string& message) { return ModelError(Kind::invalidArray, "Invalid multi-array: " + message); }
ModelError ModelError::predictionFailed(const std::string& message) {
    return ModelError(Kind::predictionFailed, "Prediction failed: " + message);
}

}  // namespace platform::ml
