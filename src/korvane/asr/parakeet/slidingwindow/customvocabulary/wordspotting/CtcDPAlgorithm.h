#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

// Locates a keyword, given as CTC token ids, in frame-level CTC log-probabilities (frames ×
// classes) and scores the match. Each token other than the wildcard (-1,
// ContextBiasingConstants::wildcardTokenId) is matched at exactly one frame, the frames of
// successive tokens strictly increasing; frames between them are skipped at no cost, and a
// wildcard matches any stretch of frames at no cost. Blank frames are not modelled. A token id
// outside a frame (below -1, or not below the frame's length) is never read: it makes the keyword
// unmatchable.
namespace korvane::CtcDPAlgorithm {

using LogProbs = std::span<const std::vector<float>>;

// Marks an unreachable cell: the most negative finite float.
inline constexpr float floorScore = std::numeric_limits<float>::lowest();

struct Match {
    float score = 0;  // the best path's log-probability divided by the number of non-wildcard tokens
    // Both come from the keyword's last token: the single frame it matched at, as a 0-based
    // frame and as the 1-based row (so endFrame = startFrame + 1); both 0 where nothing matched.
    int startFrame = 0;
    int endFrame = 0;

    bool operator==(const Match&) const = default;
};

// (T + 1) × (N + 1) cells, row-major; row t stands for the first t frames, column n for the
// first n tokens.
struct DPTable {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::vector<float> dp;       // the best path's score; floorScore where unreachable
    std::vector<int> backtrack;  // the 0-based frame at which the best path matched token n
    std::vector<int> lastMatch;  // the same as a 1-based row; 0 where no match happened

    std::size_t index(std::size_t t, std::size_t n) const { return t * columns + n; }
};

// Every column of dp is non-decreasing in t, and dp[t][0] = 0.
DPTable fillDPTable(LogProbs logProbs, std::span<const int> keywordTokens);

int nonWildcardCount(std::span<const int> tokens);

// The best match ending in frames [max(0, start), min(end, T)), scanned from the first row able to
// hold every token; the first row reaching the best score wins. Frames are those of the whole
// matrix. (-infinity, start, start) when there are no tokens, the range is empty or it has fewer
// frames than tokens; an unmatchable keyword gives (floorScore / non-wildcard count, start, start).
Match ctcWordSpotConstrained(LogProbs logProbs, std::span<const int> keywordTokens, int searchStartFrame, int searchEndFrame);

// Matches over the whole matrix at or above minScore: rows whose per-token score is a peak
// (reached, and higher than the next row's). Since the scores never fall from row to row, that is
// at most one match, the keyword's best score over the whole matrix. mergeOverlap joins matches
// whose frames overlap, keeping the better score. Empty without tokens or frames, or with fewer
// frames than tokens.
std::vector<Match> ctcWordSpotMultiple(LogProbs logProbs, std::span<const int> keywordTokens, float minScore, bool mergeOverlap);

}  // namespace korvane::CtcDPAlgorithm
