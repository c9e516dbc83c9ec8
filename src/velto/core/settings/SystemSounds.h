#pragma once

#include <string_view>

namespace velto {

// Plays the desktop's short alert sounds by name. A name the desktop has no
// sound for plays nothing. Main thread only.
class SystemSounds {
public:
    virtual ~SystemSounds() = default;
    virtual void play(std::string_view name) = 0;
};

}  // namespace velto
