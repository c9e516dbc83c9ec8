#pragma once

#include <filesystem>

#include "platform/sys/Error.h"

namespace platform::desktop {

// A login item that cannot be written as asked.
class LoginItemError : public platform::Error {
public:
    enum class Kind { unrepresentableProgram };

    // The program's path holds a character an autostart entry cannot carry.
    static LoginItemError unrepresentableProgram(const std::filesystem::path& program);

    Kind kind() const { return kind_; }

private:
    LoginItemError(Kind kind, std::string text) : Error(std::move(text)), kind_(kind) {}
    Kind kind_;
};

}  // namespace platform::desktop
