#include "korvane/shared/StringUtils.h"

#include <string>

#include "platform/text/Unicode.h"

namespace korvane::StringUtils {

namespace {
// Canonically equivalent clusters share one decomposed form, so comparing
// those is the same as testing equivalence pair by pair.
std::vector<std::string> decomposedClusters(std::string_view text) {
    auto clusters = platform::text::graphemeClusters(text);
    for (auto& cluster : clusters) cluster = platform::text::decomposed(cluster);
    return clusters;
}
}  // namespace

int levenshteinDistance(std::string_view a, std::string_view b) {
    return levenshteinDistance(decomposedClusters(a), decomposedClusters(b));
}

}  // namespace korvane::StringUtils
