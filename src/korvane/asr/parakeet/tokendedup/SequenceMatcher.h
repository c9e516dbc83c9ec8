#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <ranges>
#include <vector>

namespace korvane {

// One matched run: where it starts in each sequence and how many elements it spans.
struct SequenceMatch {
    int leftStartIndex = 0;
    int rightStartIndex = 0;
    int length = 0;

    bool operator==(const SequenceMatch&) const = default;
};

// Runs and common subsequences of two sequences under a caller's match predicate, which is
// called as matcher(element of the first sequence, element of the second).
namespace SequenceMatcher {

// The longest suffix of `previous` that matches a prefix of `current`, 2 to maxOverlap long.
template <std::ranges::random_access_range Left, std::ranges::random_access_range Right, typename Matcher>
std::optional<SequenceMatch> findSuffixPrefixMatch(const Left& previous, const Right& current, int maxOverlap, Matcher matcher) {
    const auto previousCount = static_cast<std::ptrdiff_t>(std::ranges::size(previous));
    const auto currentCount = static_cast<std::ptrdiff_t>(std::ranges::size(current));
    const std::ptrdiff_t limit = maxOverlap;
    if (std::min(previousCount, limit) <= 1 || std::min(currentCount, limit) <= 1) return std::nullopt;
    const auto first = std::ranges::begin(previous);
    const auto second = std::ranges::begin(current);
    for (std::ptrdiff_t length = std::min({previousCount, currentCount, limit}); length >= 2; --length) {
        const std::ptrdiff_t start = previousCount - length;
        bool all = true;
        for (std::ptrdiff_t k = 0; k < length && all; ++k) all = matcher(first[start + k], second[k]);
        if (all) return SequenceMatch{static_cast<int>(start), 0, static_cast<int>(length)};
    }
    return std::nullopt;
}

// The longest run (at least 2) within the last maxSearchLength elements of `previous` that
// matches a run of `current` starting before boundarySearchFrames. Among runs of one length the
// earliest start in `previous` wins, then the earliest in `current`. A maxSearchLength below 2
// or a negative boundarySearchFrames finds nothing.
template <std::ranges::random_access_range Left, std::ranges::random_access_range Right, typename Matcher>
std::optional<SequenceMatch> findBoundedSubstringMatch(const Left& previous, const Right& current, int maxSearchLength,
                                                       int boundarySearchFrames, Matcher matcher) {
    const auto previousCount = static_cast<std::ptrdiff_t>(std::ranges::size(previous));
    const auto currentCount = static_cast<std::ptrdiff_t>(std::ranges::size(current));
    if (previousCount < 2 || currentCount < 2) return std::nullopt;
    const std::ptrdiff_t searchLength = maxSearchLength;
    const std::ptrdiff_t low = std::max<std::ptrdiff_t>(0, previousCount - searchLength);
    const auto first = std::ranges::begin(previous);
    const auto second = std::ranges::begin(current);
    for (std::ptrdiff_t length = std::min(currentCount, searchLength); length >= 2; --length) {
        const std::ptrdiff_t starts = std::min<std::ptrdiff_t>(currentCount - length + 1, boundarySearchFrames);
        for (std::ptrdiff_t j = low; j + length <= previousCount; ++j) {
            for (std::ptrdiff_t k = 0; k < starts; ++k) {
                bool all = true;
                for (std::ptrdiff_t t = 0; t < length && all; ++t) all = matcher(first[j + t], second[k + t]);
                if (all) return SequenceMatch{static_cast<int>(j), static_cast<int>(k), static_cast<int>(length)};
            }
        }
    }
    return std::nullopt;
}

// A longest common subsequence as one-element matches with both positions increasing; where the
// table ties, the walk back steps in `right`. Empty when either sequence is.
template <std::ranges::random_access_range Left, std::ranges::random_access_range Right, typename Matcher>
std::vector<SequenceMatch> findLongestCommonSubsequence(const Left& left, const Right& right, Matcher matcher) {
    const auto leftCount = static_cast<std::size_t>(std::ranges::size(left));
    const auto rightCount = static_cast<std::size_t>(std::ranges::size(right));
    std::vector<SequenceMatch> matches;
    if (leftCount == 0 || rightCount == 0) return matches;
    const auto first = std::ranges::begin(left);
    const auto second = std::ranges::begin(right);
    const std::size_t width = rightCount + 1;
    std::vector<int> table((leftCount + 1) * width, 0);
    auto at = [&](std::size_t i, std::size_t j) -> int& { return table[i * width + j]; };
    for (std::size_t i = 1; i <= leftCount; ++i) {
        for (std::size_t j = 1; j <= rightCount; ++j) {
            at(i, j) = matcher(first[i - 1], second[j - 1]) ? at(i - 1, j - 1) + 1 : std::max(at(i - 1, j), at(i, j - 1));
        }
    }
    std::size_t i = leftCount, j = rightCount;
    while (i > 0 && j > 0) {
        if (matcher(first[i - 1], second[j - 1])) {
            matches.push_back(SequenceMatch{static_cast<int>(i - 1), static_cast<int>(j - 1), 1});
            --i;
            --j;
        } else if (at(i, j - 1) < at(i - 1, j)) {
            --i;
        } else {
            --j;
        }
    }
    std::reverse(matches.begin(), matches.end());
    return matches;
}

}  // namespace SequenceMatcher

}  // namespace korvane
