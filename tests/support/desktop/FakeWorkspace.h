#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/desktop/Workspace.h"

namespace testsupport {

class FakeWorkspace : public platform::desktop::Workspace {
public:
    std::optional<platform::desktop::RunningApplication> frontmost;
    std::vector<std::filesystem::path> revealed;

    std::optional<platform::desktop::RunningApplication> frontmostApplication() override { return frontmost; }
    bool revealInFileManager(const std::filesystem::path& path) override {
        revealed.push_back(path);
        return true;
    }
};

}  // namespace testsupport
