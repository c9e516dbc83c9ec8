#pragma once

#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// A keyed record could not be read from its serialised form.
class DecodingError : public platform::Error {
public:
    enum class Kind { keyNotFound, typeMismatch, dataCorrupted };

    static DecodingError keyNotFound(std::string key) {
        return DecodingError(Kind::keyNotFound, std::move(key), "The data couldn\u2019t be read because it is missing.");
    }
    static DecodingError typeMismatch(std::string key) {
        return DecodingError(Kind::typeMismatch, std::move(key), "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    }
    // Not valid JSON, or not a keyed record at all.
    static DecodingError dataCorrupted() {
        return DecodingError(Kind::dataCorrupted, "", "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    }

    Kind kind() const { return kind_; }
    // The key at fault; empty for dataCorrupted.
    const std::string& key() const { return key_; }

private:
    DecodingError(Kind kind, std::string key, std::string description) : Error(std::move(description)), kind_(kind), key_(std::move(key)) {}
    Kind kind_;
    std::string key_;
};

}  // namespace korvane
