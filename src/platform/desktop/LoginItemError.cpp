#include "platform/desktop/LoginItemError.h"

namespace platform::desktop {

LoginItemError LoginItemError::unrepresentableProgram(const std::filesystem::path& program) {
    return {Kind::unrepresentableProgram, "The program \"" + program.string() + "\" cannot be started from an autostart entry."};
}

}  // namespace platform::desktop
