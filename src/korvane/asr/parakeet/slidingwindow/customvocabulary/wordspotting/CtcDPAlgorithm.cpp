#include "korvane/asr/parakeet/slidingwindow/customvocabulary/wordspotting/CtcDPAlgorithm.h"

#include <algorithm>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/ContextBiasingConstants.h"

namespace korvane::CtcDPAlgorithm {

namespace {

constexpr int wildcard = static_cast<int>(ContextBiasingConstants::wildcardTokenId);

// One row of the table: the best score and the 1-based row of the last match (0: none) for
// every keyword prefix. backtrack is always lastMatch - 1 where a match happened and 0 where
// none did, so the row carries lastMatch alone.
struct Row {
    std::vector<float> dp;
    std::vector<int> lastMatch;

    explicit Row(std::size_t columns) : dp(columns, floorScore), lastMatch(columns, 0) { dp[0] = 0; }
};

int backtrackOf(int lastMatch) {
    return lastMatch > 0 ? lastMatch - 1 : 0;
}

// Cell n of a class token whose log-probability in this frame is e; a tie keeps the row above.
inline void matchToken(float* dp, int* last, std::size_t n, float e, int t) {
    const float fromPrevious = e + dp[n - 1];
    const float stay = e + dp[n];
    const float candidate = fromPrevious < stay ? stay : fromPrevious;
    if (dp[n] < candidate) {
        dp[n] = candidate;
        last[n] = t;
    }
}

// Turns row t - 1 into row t (t is 1-based, `frame` is frame t - 1). Columns run from the last
// token down, so cells n - 1 and n still hold row t - 1 when cell n is computed; a cell that
// changes nothing keeps the row above, which is the copy the table asks for.
void advance(Row& row, const std::vector<float>& frame, std::span<const int> tokens, int t) {
    float* dp = row.dp.data();
    int* last = row.lastMatch.data();
    const float* probs = frame.data();
    const std::size_t classes = frame.size();
    for (std::size_t n = tokens.size(); n >= 1; --n) {
        const int k = tokens[n - 1];
        if (k >= 0 && static_cast<std::size_t>(k) < classes) {
            matchToken(dp, last, n, probs[k], t);
        } else if (k == wildcard) {
            const float a = dp[n - 1];
            const float value = a <= dp[n] ? dp[n] : a;
            dp[n] = value;
            if (value == a) last[n] = t;
        } else {
            dp[n] = floorScore;
            last[n] = 0;
        }
    }
}

// advance() for tokens that are all class ids inside the frame.
void advanceClassTokens(Row& row, const float* probs, std::span<const int> tokens, int t) {
    float* dp = row.dp.data();
    int* last = row.lastMatch.data();
    for (std::size_t n = tokens.size(); n >= 1; --n) {
        matchToken(dp, last, n, probs[tokens[n - 1]], t);
    }
}

// Column N of the table: the score and the last match's row for every row 0...T.
struct LastColumn {
    std::vector<float> dp;
    std::vector<int> lastMatch;
};

LastColumn fillLastColumn(LogProbs logProbs, std::span<const int> tokens) {
    const std::size_t frames = logProbs.size();
    const std::size_t n = tokens.size();
    Row row(n + 1);
    LastColumn column{std::vector<float>(frames + 1), std::vector<int>(frames + 1)};
    column.dp[0] = row.dp[n];
    column.lastMatch[0] = row.lastMatch[n];
    std::size_t narrowest = std::numeric_limits<std::size_t>::max();
    for (const auto& frame : logProbs) narrowest = std::min(narrowest, frame.size());
    const bool classTokens =
        std::all_of(tokens.begin(), tokens.end(), [&](int k) { return k >= 0 && static_cast<std::size_t>(k) < narrowest; });
    for (std::size_t t = 1; t <= frames; ++t) {
        if (classTokens) {
            advanceClassTokens(row, logProbs[t - 1].data(), tokens, static_cast<int>(t));
        } else {
            advance(row, logProbs[t - 1], tokens, static_cast<int>(t));
        }
        column.dp[t] = row.dp[n];
        column.lastMatch[t] = row.lastMatch[n];
    }
    return column;
}

Match matchAt(float score, const LastColumn& column, std::size_t row, int offset = 0) {
    const int last = column.lastMatch[row];
    return {score, offset + backtrackOf(last), offset + last};
}

}  // namespace

DPTable fillDPTable(LogProbs logProbs, std::span<const int> keywordTokens) {
    DPTable table;
    table.rows = logProbs.size() + 1;
    table.columns = keywordTokens.size() + 1;
    table.dp.resize(table.rows * table.columns);
    table.backtrack.resize(table.dp.size());
    table.lastMatch.resize(table.dp.size());
    Row row(table.columns);
    for (std::size_t t = 0; t < table.rows; ++t) {
        if (t > 0) advance(row, logProbs[t - 1], keywordTokens, static_cast<int>(t));
        for (std::size_t n = 0; n < table.columns; ++n) {
            table.dp[table.index(t, n)] = row.dp[n];
            table.lastMatch[table.index(t, n)] = row.lastMatch[n];
            table.backtrack[table.index(t, n)] = backtrackOf(row.lastMatch[n]);
        }
    }
    return table;
}

int nonWildcardCount(std::span<const int> tokens) {
    return static_cast<int>(std::count_if(tokens.begin(), tokens.end(), [](int token) { return token != wildcard; }));
}

Match ctcWordSpotConstrained(LogProbs logProbs, std::span<const int> keywordTokens, int searchStartFrame, int searchEndFrame) {
    constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
    const int start = std::max(0, searchStartFrame);
    const long long end = std::min<long long>(searchEndFrame, static_cast<long long>(logProbs.size()));
    if (keywordTokens.empty() || end <= start) return {minusInfinity, start, start};
    const LogProbs slice = logProbs.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    const std::size_t n = keywordTokens.size();
    if (slice.size() < n) return {minusInfinity, start, start};

    const LastColumn column = fillLastColumn(slice, keywordTokens);
    float best = floorScore;
    std::size_t bestRow = 0;
    for (std::size_t t = n; t <= slice.size(); ++t) {
        if (column.dp[t] > best) {
            best = column.dp[t];
            bestRow = t;
        }
    }
    const int count = nonWildcardCount(keywordTokens);
    const float score = count < 1 ? best : best / static_cast<float>(count);
    return matchAt(score, column, bestRow, start);
}

std::vector<Match> ctcWordSpotMultiple(LogProbs logProbs, std::span<const int> keywordTokens, float minScore, bool mergeOverlap) {
    const std::size_t frames = logProbs.size();
    const std::size_t n = keywordTokens.size();
    std::vector<Match> matches;
    if (n == 0 || frames == 0 || frames < n) return matches;

    const LastColumn column = fillLastColumn(logProbs, keywordTokens);
    const int count = nonWildcardCount(keywordTokens);
    const float divisor = count < 1 ? 1.0f : static_cast<float>(count);
    const auto scoreAt = [&](std::size_t t) { return column.dp[t] / divisor; };
    for (std::size_t t = n; t <= frames; ++t) {
        const float score = scoreAt(t);
        const float previous = t > n ? scoreAt(t - 1) : floorScore;
        const float next = t < frames ? scoreAt(t + 1) : floorScore;
        if (previous <= score && next < score && minScore <= score) matches.push_back(matchAt(score, column, t));
    }
    if (matches.empty()) {
        float best = floorScore;
        std::size_t bestRow = 0;
        for (std::size_t t = n; t <= frames; ++t) {
            if (scoreAt(t) > best) {
                best = scoreAt(t);
                bestRow = t;
            }
        }
        if (minScore <= best) matches.push_back(matchAt(best, column, bestRow));
    }
    if (!mergeOverlap) return matches;

    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.startFrame < b.startFrame; });
    std::vector<Match> merged;
    for (const Match& match : matches) {
        if (!merged.empty() && merged.back().endFrame >= match.startFrame) {
            Match& kept = merged.back();
            const bool currentBetter = match.score > kept.score;
            kept = {currentBetter ? match.score : kept.score, currentBetter ? match.startFrame : kept.startFrame,
                    std::max(kept.endFrame, match.endFrame)};
        } else {
            merged.push_back(match);
        }
    }
    return merged;
}

}  // namespace korvane::CtcDPAlgorithm
