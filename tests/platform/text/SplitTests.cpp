#include <gtest/gtest.h>

#include "platform/text/Split.h"

TEST(Split, OmitsEmptyPieces) {
    using Pieces = std::vector<std::string_view>;
    EXPECT_EQ(platform::text::splitOmittingEmpty("a,,b,", ','), (Pieces{"a", "b"}));
    EXPECT_EQ(platform::text::splitOmittingEmpty(",x y,", ','), (Pieces{"x y"}));
    EXPECT_EQ(platform::text::splitOmittingEmpty("abc", ','), (Pieces{"abc"}));
    EXPECT_TRUE(platform::text::splitOmittingEmpty(",,", ',').empty());
    EXPECT_TRUE(platform::text::splitOmittingEmpty("", ',').empty());
}
