#pragma once

#include <QSignalSpy>
#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "velto/core/settings/actions/ActionsPaneModel.h"

namespace testsupport {

// The voice actions pane's model on the settings fakes, with a helper to
// build a list of actions from their phrases.
struct ActionsPaneFixture : SettingsFixture {
    velto::ActionsPaneModel model{actions, alerts, workspace, actionExecutor};

    static velto::Action action(std::vector<std::string> phrases, velto::ActionType type = velto::ActionType::shell,
                                std::string body = "true") {
        return {.id = platform::sys::Uuid::random(), .phrases = std::move(phrases), .type = type, .body = std::move(body)};
    }
    std::vector<velto::Action> store(std::vector<velto::Action> list) {
        actions.setActions(list);
        actions.save();
        return list;
    }
    // The list as the file holds it now.
    static std::vector<velto::Action> onDisk() { return velto::ActionRegistry().actions(); }
};

}  // namespace testsupport
