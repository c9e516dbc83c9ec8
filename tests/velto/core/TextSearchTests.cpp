#include <gtest/gtest.h>

#include "velto/core/TextSearch.h"

TEST(TextSearch, ContainsCanonically) {
    struct Case {
        const char* text;
        const char* query;
        bool found;
    };
    const Case cases[] = {
        {"press tab", "tab", true},
        {"press tab", "", true},
        {"", "a", false},
        {"press tab", "Tab", false},                // case is the caller's business
        {"caf\u00E9 au lait", "cafe\u0301", true},  // composed text, decomposed query
        {"cafe\u0301", "caf\u00E9", true},          // and the other way round
        {"caf\u00E9", "cafe", false},               // the accent belongs to the last letter
        {"cafe\u0301s", "\u00E9s", true},
        {"a  b", "  ", true},
        {"a b", "  ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.query);
        EXPECT_EQ(velto::containsCanonically(c.text, c.query), c.found);
    }
}
