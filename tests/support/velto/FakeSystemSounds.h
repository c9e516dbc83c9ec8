#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "velto/core/settings/SystemSounds.h"

namespace testsupport {

// Records the names of the sounds played, in order.
class FakeSystemSounds : public velto::SystemSounds {
public:
    std::vector<std::string> played;

    void play(std::string_view name) override { played.emplace_back(name); }
};

}  // namespace testsupport
