#include "velto/core/settings/SettingsPane.h"

namespace velto {

namespace {

struct PaneTexts {
    std::string_view raw, title, systemImage;
};

PaneTexts texts(SettingsPane pane) {
    switch (pane) {
        case SettingsPane::history:
            return {"history", "History", "clock"};
        case SettingsPane::engines:
            return {"engines", "Engines", "cpu"};
        case SettingsPane::benchmark:
            return {"benchmark", "Benchmark", "speedometer"};
        case SettingsPane::actions:
            return {"actions", "Actions", "bolt"};
        case SettingsPane::vocabulary:
            return {"vocabulary", "Vocabulary", "book"};
        case SettingsPane::shortcuts:
            return {"shortcuts", "Shortcuts", "keyboard"};
        case SettingsPane::hotkeys:
            return {"hotkeys", "Hotkeys", "keycap"};
        case SettingsPane::formatting:
            return {"formatting", "Formatting", "wand.and.stars"};
        case SettingsPane::settings:
            return {"settings", "Settings", "gearshape"};
        case SettingsPane::developer:
            return {"developer", "Developer", "hammer"};
    }
    return {"history", "History", "clock"};
}

}  // namespace

std::string_view rawValue(SettingsPane pane) {
    return texts(pane).raw;
}

std::optional<SettingsPane> settingsPaneFromRawValue(std::string_view raw) {
    for (SettingsPane pane : allSettingsPanes)
        if (rawValue(pane) == raw) return pane;
    return std::nullopt;
}

std::string_view title(SettingsPane pane) {
    return texts(pane).title;
}

std::string_view systemImage(SettingsPane pane) {
    return texts(pane).systemImage;
}

}  // namespace velto
