#include "velto/core/MenuBarViewState.h"

namespace velto {

void MenuBarViewState::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = std::move(phase);
    emit phaseChanged();
}

void MenuBarViewState::setEngineName(std::string name) {
    if (engineName_ == name) return;
    engineName_ = std::move(name);
    emit engineNameChanged();
}

void MenuBarViewState::setHotkeyHint(std::string hint) {
    if (hotkeyHint_ == hint) return;
    hotkeyHint_ = std::move(hint);
    emit hotkeyHintChanged();
}

}  // namespace velto
