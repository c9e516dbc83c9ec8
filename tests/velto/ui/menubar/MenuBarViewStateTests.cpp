#include <gtest/gtest.h>

#include <QSignalSpy>

#include "velto/core/MenuBarViewState.h"

using velto::MenuBarViewState;
using Phase = MenuBarViewState::Phase;

TEST(MenuBarViewState, StartsIdleWithTheFirstEngineAndHint) {
    MenuBarViewState state;
    EXPECT_EQ(state.phase(), Phase::idle());
    EXPECT_EQ(state.engineName(), "On-device (PocketSphinx, no download)");
    EXPECT_EQ(state.hotkeyHint(), "Hold right Super to dictate");
}

TEST(MenuBarViewState, PhasesEqualByCaseAndMessage) {
    EXPECT_EQ(Phase::error("a"), Phase::error("a"));
    EXPECT_NE(Phase::error("a"), Phase::error("b"));
    EXPECT_NE(Phase::error(""), Phase::idle());
    EXPECT_EQ(Phase::recording(), Phase::recording());
    EXPECT_NE(Phase::recording(), Phase::transcribing());

    MenuBarViewState state;
    QSignalSpy changes(&state, &MenuBarViewState::phaseChanged);
    state.setPhase(Phase::error("a"));
    state.setPhase(Phase::error("a"));
    state.setPhase(Phase::error("b"));
    EXPECT_EQ(changes.count(), 2);
}
