#include "platform/sys/Error.h"

#include <cstring>

namespace platform {

SystemError::SystemError(std::string domain, long code, std::string localizedDescription,
                         std::optional<std::filesystem::path> path)
    : Error(std::move(localizedDescription)), domain_(std::move(domain)), code_(code), path_(std::move(path)) {}

SystemError SystemError::fromErrno(int errnoValue, const std::string& operation,
                                   std::optional<std::filesystem::path> path) {
    std::string text = operation;
    if (path) text += " \"" + path->string() + "\"";
    text += ": ";
    text += std::strerror(errnoValue);
    return SystemError(posixDomain, errnoValue, std::move(text), std::move(path));
}

std::string describe(const std::exception& error) {
    if (auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
    return error.what();
}

std::string describe(std::exception_ptr error) {
    if (!error) return "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace platform
