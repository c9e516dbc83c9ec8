#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BpeTokenizer.h"
#include "platform/sys/Error.h"

namespace korvane {

// Encodes texts into the token ids of a CTC model, with the byte-pair tokenizer of the model's
// folder. Copies share one immutable tokenizer; encode is safe from any thread.
class CtcTokenizer {
public:
    class Error : public platform::Error {
    public:
        enum class Kind { tokenizerNotFound, missingFile, initializationFailed, applicationSupportNotFound };

        static Error tokenizerNotFound(const std::filesystem::path& directory) {
            return Error(Kind::tokenizerNotFound, "tokenizer.json not found at " + directory.string(), directory);
        }
        static Error missingFile(const std::string& file, const std::filesystem::path& directory) {
            return Error(Kind::missingFile, "Missing required file '" + file + "' in " + directory.string(), directory);
        }
        // Wraps the byte-pair tokenizer's failure.
        static Error initializationFailed(std::exception_ptr underlying);
        static Error applicationSupportNotFound() {
            return Error(Kind::applicationSupportNotFound, "Application Support directory not found", {});
        }

        Kind kind() const { return kind_; }
        // The folder of tokenizerNotFound and missingFile.
        const std::filesystem::path& location() const { return location_; }
        // The wrapped error of initializationFailed.
        const std::exception_ptr& underlying() const { return underlying_; }

    private:
        Error(Kind kind, std::string description, std::filesystem::path location)
            : platform::Error(std::move(description)), kind_(kind), location_(std::move(location)) {}
        Kind kind_;
        std::filesystem::path location_;
        std::exception_ptr underlying_;
    };

    explicit CtcTokenizer(std::shared_ptr<const BpeTokenizer> bpeTokenizer) : bpeTokenizer_(std::move(bpeTokenizer)) {}

    // From folder/"tokenizer.json". Throws Error only.
    static CtcTokenizer load(const std::filesystem::path& directory);
    // From the folder of the 110M CTC model in the model cache, whichever model the caller uses.
    static CtcTokenizer load();

    // At least one id for every text.
    std::vector<int> encode(std::string_view text) const { return bpeTokenizer_->encode(text); }

    const BpeTokenizer& bpeTokenizer() const { return *bpeTokenizer_; }

private:
    std::shared_ptr<const BpeTokenizer> bpeTokenizer_;
};

}  // namespace korvane
