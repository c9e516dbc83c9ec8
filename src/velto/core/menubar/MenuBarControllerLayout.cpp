#include "velto/core/menubar/MenuBarControllerLayout.h"

#include <algorithm>

#include "velto/core/menubar/MenuBarIconLayout.h"

namespace velto {

MenuBarButtonLook MenuBarControllerLayout::look(const MenuBarViewState::Phase& phase) {
    using Kind = MenuBarViewState::Phase::Kind;
    switch (phase.kind()) {
        case Kind::idle:
            // Names the right Super key whatever key is bound.
            return {MenuBarImage::brandIcon, std::nullopt, "Ravik - hold right Super to dictate"};
        case Kind::preparing:
            return {MenuBarImage::brandIcon, std::nullopt, "Ravik - preparing engine, hold on\u2026"};
        case Kind::recording:
            return {MenuBarImage::brandIcon, std::nullopt, "Ravik - recording\u2026"};
        case Kind::transcribing:
            return {MenuBarImage::brandIcon, std::nullopt, "Ravik - transcribing\u2026"};
        case Kind::error:
            return {MenuBarImage::warningSymbol, MenuBarIconLayout::systemYellow, "Ravik - " + phase.errorText()};
    }
    return {};
}

MenuBarClickAction MenuBarControllerLayout::route(StatusItemClick click, bool controlHeld) {
    if (click == StatusItemClick::context || controlHeld) return MenuBarClickAction::showFallbackMenu;
    return MenuBarClickAction::togglePopover;
}

EnginePreference MenuBarControllerLayout::nextEngine(EnginePreference current) {
    const auto found = std::find(allEnginePreferences.begin(), allEnginePreferences.end(), current);
    const auto next = found == allEnginePreferences.end() ? allEnginePreferences.begin() : found + 1;
    return next == allEnginePreferences.end() ? allEnginePreferences.front() : *next;
}

std::string_view MenuBarControllerLayout::longLabel(EnginePreference engine) {
    switch (engine) {
        case EnginePreference::appleSpeech:
            return "On-device (PocketSphinx, no download)";
        case EnginePreference::parakeetTdtV3:
            return "Parakeet TDT v3  (open-source \u00B7 ~600 MB)";
        case EnginePreference::parakeetStreaming:
            return "Parakeet Streaming  (Nemotron 0.6B \u00B7 ~600 MB)";
    }
    return "On-device (PocketSphinx, no download)";
}

Alert MenuBarControllerLayout::restartAlert(EnginePreference engine) {
    // The package engines fetch their models as they start; the on-device
    // one came with the packages.
    const std::string afterRestart = engine == EnginePreference::appleSpeech
                                         ? "The on-device engine is installed with Ravik: nothing downloads."
                                         : "It then downloads its models (about 600 MB) unless they are already on this computer.";
    return {.style = Alert::Style::informational,
            .messageText = "Engine changed to " + std::string(longLabel(engine)),
            .informativeText = "Ravik will use the new engine after restart. " + afterRestart,
            .buttons = {"Restart Ravik", "Later"}};
}

}  // namespace velto
