#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Base of every error the package and the application throw. The text is
// fixed when the error is made, so what() is safe from any thread.
class Error : public std::exception {
public:
    explicit Error(std::string description) : description_(std::move(description)) {}

    // The user-facing text ("localized description").
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string description_;
};

// A platform failure passed through unchanged: a domain, a code, an optional
// file and its text.
class SystemError : public Error {
public:
    SystemError(std::string domain, long code, std::string localizedDescription,
                std::optional<std::filesystem::path> path = std::nullopt);

    // From an errno value; the text names the operation, the file and the cause.
    static SystemError fromErrno(int errnoValue, const std::string& operation,
                                 std::optional<std::filesystem::path> path = std::nullopt);

    const std::string& domain() const noexcept { return domain_; }
    long code() const noexcept { return code_; }
    const std::optional<std::filesystem::path>& path() const noexcept { return path_; }

    static constexpr const char* posixDomain = "NSPOSIXErrorDomain";

private:
    std::string domain_;
    long code_;
    std::optional<std::filesystem::path> path_;
};

// The text of any exception: description() for ours, what() for the rest.
std::string describe(const std::exception& error);
std::string describe(std::exception_ptr error);

}  // namespace platform
