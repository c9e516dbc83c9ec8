#pragma once

#include "velto/core/settings/SystemSounds.h"

namespace velto {

// The desktop has no named alert sounds: every one is its bell.
class BeepSystemSounds : public SystemSounds {
public:
    void play(std::string_view name) override;
};

}  // namespace velto
