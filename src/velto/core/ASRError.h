#pragma once

#include <exception>
#include <string>

#include "platform/sys/Error.h"

namespace velto {

// The application's recognition errors; their texts reach the user as they are.
class ASRError : public platform::Error {
public:
    enum class Kind { underlying, authorizationDenied, recognizerUnavailable, onDeviceUnsupported };

    // The error of the recognizer below, whose description follows the prefix.
    static ASRError underlying(std::exception_ptr error);
    static ASRError authorizationDenied();
    static ASRError recognizerUnavailable();
    static ASRError onDeviceUnsupported();

    Kind kind() const { return kind_; }
    // The recognizer's own error, for underlying; null otherwise.
    const std::exception_ptr& underlyingError() const { return underlying_; }

private:
    ASRError(Kind kind, std::string text, std::exception_ptr underlying = nullptr)
        : Error(std::move(text)), kind_(kind), underlying_(std::move(underlying)) {}
    Kind kind_;
    std::exception_ptr underlying_;
};

}  // namespace velto
