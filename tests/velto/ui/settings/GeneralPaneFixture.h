#pragma once

#include <vector>

#include "SettingsFixture.h"
#include "velto/core/OverlayVariant.h"
#include "velto/core/settings/SettingsPaneContext.h"

namespace testsupport {

// The general pane's context on the settings fakes, with the variants and
// jumps the pane hands to the window recorded.
struct GeneralPaneFixture : SettingsFixture {
    velto::SettingsServices shared = services();
    velto::SettingsPaneContext paneContext = context(shared);
    std::vector<velto::OverlayVariant> variantChanges;
    int onboardingOpened = 0;
    int enginesJumps = 0;

    GeneralPaneFixture() {
        paneContext.onOverlayVariantChange = [this](velto::OverlayVariant variant) { variantChanges.push_back(variant); };
        paneContext.onOpenOnboarding = [this] { ++onboardingOpened; };
        paneContext.onJumpToEngines = [this] { ++enginesJumps; };
    }

    // The streaming model's two marker files in the data home, or neither.
    void setStreamingModelOnDisk(bool onDisk) const {
        const auto folder = home.directory / "Korvane/Models/nemotron-streaming/1120ms";
        if (!onDisk) {
            std::filesystem::remove_all(folder);
            return;
        }
        home.directory.write("Korvane/Models/nemotron-streaming/1120ms/metadata.json", "{}");
        home.directory.write("Korvane/Models/nemotron-streaming/1120ms/encoder/encoder_int8.mlmodelc/model.mil", "x");
    }
    // What the engines pane does after a download or a deletion.
    void countSidecarChange() { engineState.setSidecarChangeCount(engineState.sidecarChangeCount() + 1); }
};

}  // namespace testsupport
