#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "velto/core/settings/actions/ActionsPaneLayout.h"

using velto::ActionsPaneLayout;

TEST(ActionsPaneLayout, APhraseLineShowsChipsAndCountWholeInOrderWhileThereIsRoom) {
    using Line = ActionsPaneLayout::PhraseLine;
    struct Case {
        const char* name;
        double room;
        std::vector<double> chips;
        std::optional<double> count;
        Line shown;
    } cases[] = {
        {"all fit", 200, {80, 60}, 20, {2, true}},
        {"all fit exactly", 80 + 5 + 60 + 5 + 20, {80, 60}, 20, {2, true}},
        {"the count a point short", 80 + 5 + 60 + 5 + 19, {80, 60}, 20, {2, false}},
        {"the second chip short: it and its count hide", 140, {80, 60}, 5, {1, false}},
        {"a first chip wider than the room hides all", 70, {80, 10}, 5, {0, false}},
        {"one phrase", 90, {80}, std::nullopt, {1, false}},
        {"no phrases", 90, {}, std::nullopt, {0, false}},
        {"no room", 0, {1, 1}, 1, {0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ActionsPaneLayout::phraseLine(c.room, c.chips, c.count), c.shown);
    }
    // Between the tile and the badge, never below zero.
    EXPECT_EQ(ActionsPaneLayout::textRoom(300, 80), 300 - 16 - 32 - 14 - 14 - 80 - 16);
    EXPECT_EQ(ActionsPaneLayout::textRoom(100, 80), 0);
}
