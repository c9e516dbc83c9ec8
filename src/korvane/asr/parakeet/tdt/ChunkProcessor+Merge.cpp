// Joining the token lists of neighbouring windows where they overlap.
#include <cmath>

#include "korvane/asr/parakeet/tdt/ChunkProcessor.h"
#include "korvane/asr/parakeet/tokendedup/SequenceMatcher.h"
#include "korvane/shared/ASRConstants.h"

namespace korvane {

struct ChunkProcessor::IndexedToken {
    std::size_t index;  // position in its own full list
    ChunkToken token;
    double start;
    double end;
};

namespace {

double startTime(const ChunkToken& token) { return token.timestamp * ASRConstants::secondsPerEncoderFrame; }
// One frame after the start, whatever the token's duration.
double endTime(const ChunkToken& token) { return startTime(token) + ASRConstants::secondsPerEncoderFrame; }

}  // namespace

ChunkProcessor::Tokens ChunkProcessor::mergeChunks(const Tokens& left, const Tokens& right) const {
    if (left.empty()) return right;
    if (right.empty()) return left;
    const double leftEnd = endTime(left.back());
    const double rightStart = startTime(right.front());
    if (rightStart >= leftEnd) {
        Tokens joined = left;
        joined.insert(joined.end(), right.begin(), right.end());
        return joined;
    }

    std::vector<IndexedToken> overlapLeft, overlapRight;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (endTime(left[i]) > rightStart - overlapSeconds) overlapLeft.push_back({i, left[i], startTime(left[i]), endTime(left[i])});
    }
    for (std::size_t i = 0; i < right.size(); ++i) {
        if (startTime(right[i]) < leftEnd + overlapSeconds) overlapRight.push_back({i, right[i], startTime(right[i]), endTime(right[i])});
    }
    const double midpoint = (leftEnd + rightStart) * 0.5;
    const double tolerance = overlapSeconds * 0.5;
    const auto matches = [tolerance](const IndexedToken& a, const IndexedToken& b) {
        return a.token.token == b.token.token && std::abs(a.start - b.start) < tolerance;
    };

    if (overlapLeft.size() > 1 && overlapRight.size() > 1) {
        std::size_t bestLeft = 0, bestRight = 0, bestLength = 0;
        for (std::size_t a = 0; a < overlapLeft.size(); ++a) {
            for (std::size_t b = 0; b < overlapRight.size(); ++b) {
                std::size_t length = 0;
                while (a + length < overlapLeft.size() && b + length < overlapRight.size() &&
                       matches(overlapLeft[a + length], overlapRight[b + length])) {
                    ++length;
                }
                if (length > bestLength) {
                    bestLeft = a;
                    bestRight = b;
                    bestLength = length;
                }
            }
        }
        const std::size_t required = overlapLeft.size() < 4 ? 1 : overlapLeft.size() / 2;
        if (bestLength >= required) {
            std::vector<std::pair<int, int>> run;
            for (std::size_t k = 0; k < bestLength; ++k) run.emplace_back(static_cast<int>(bestLeft + k), static_cast<int>(bestRight + k));
            return mergeUsingMatches(run, overlapLeft, overlapRight, left, right);
        }
        const auto common = SequenceMatcher::findLongestCommonSubsequence(overlapLeft, overlapRight, matches);
        if (!common.empty()) {
            std::vector<std::pair<int, int>> pairs;
            for (const SequenceMatch& match : common) pairs.emplace_back(match.leftStartIndex, match.rightStartIndex);
            return mergeUsingMatches(pairs, overlapLeft, overlapRight, left, right);
        }
    }

    Tokens cut;
    for (const ChunkToken& token : left) {
        if (startTime(token) < midpoint) cut.push_back(token);
    }
    for (const ChunkToken& token : right) {
        if (startTime(token) >= midpoint) cut.push_back(token);
    }
    return cut;
}

ChunkProcessor::Tokens ChunkProcessor::mergeUsingMatches(std::span<const std::pair<int, int>> matches,
                                                         std::span<const IndexedToken> overlapLeft,
                                                         std::span<const IndexedToken> overlapRight, const Tokens& left,
                                                         const Tokens& right) const {
    std::vector<std::size_t> leftIndices, rightIndices;
    for (const auto& [l, r] : matches) {
        leftIndices.push_back(overlapLeft[static_cast<std::size_t>(l)].index);
        rightIndices.push_back(overlapRight[static_cast<std::size_t>(r)].index);
    }
    Tokens merged(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(leftIndices.front()));
    for (std::size_t k = 0; k < leftIndices.size(); ++k) {
        merged.push_back(left[leftIndices[k]]);
        if (k + 1 == leftIndices.size()) break;
        const std::size_t leftFrom = leftIndices[k] + 1, leftTo = leftIndices[k + 1];
        const std::size_t rightFrom = rightIndices[k] + 1, rightTo = rightIndices[k + 1];
        const std::size_t leftGap = leftFrom < leftTo ? leftTo - leftFrom : 0;
        const std::size_t rightGap = rightFrom < rightTo ? rightTo - rightFrom : 0;
        if (rightGap > leftGap) {
            merged.insert(merged.end(), right.begin() + static_cast<std::ptrdiff_t>(rightFrom), right.begin() + static_cast<std::ptrdiff_t>(rightTo));
        } else if (leftGap > 0) {
            merged.insert(merged.end(), left.begin() + static_cast<std::ptrdiff_t>(leftFrom), left.begin() + static_cast<std::ptrdiff_t>(leftTo));
        }
    }
    merged.insert(merged.end(), right.begin() + static_cast<std::ptrdiff_t>(rightIndices.back() + 1), right.end());
    return merged;
}

}  // namespace korvane
