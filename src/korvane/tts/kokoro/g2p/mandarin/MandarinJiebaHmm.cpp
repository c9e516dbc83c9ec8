#include "korvane/tts/kokoro/g2p/mandarin/MandarinJiebaHmm.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "korvane/tts/kokoro/g2p/mandarin/JiebaHmmState.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinCharacters.h"

namespace korvane {

namespace {

using Row = MandarinJiebaHmmTables::Row;

constexpr int begin = static_cast<int>(JiebaHmmState::begin);
constexpr int middle = static_cast<int>(JiebaHmmState::middle);
constexpr int end = static_cast<int>(JiebaHmmState::end);
constexpr int single = static_cast<int>(JiebaHmmState::single);

// The states each state may follow; on equal scores the first wins. `single` and `begin` only
// follow a closed word and `middle` and `end` an open one, so the words cover the text.
constexpr std::array<std::array<int, 2>, 4> allowedPredecessors = {{{end, single}, {middle, begin}, {begin, middle}, {single, end}}};

constexpr Row unknownRow = {MandarinJiebaHmmTables::unknownCharLogProb, MandarinJiebaHmmTables::unknownCharLogProb,
                            MandarinJiebaHmmTables::unknownCharLogProb, MandarinJiebaHmmTables::unknownCharLogProb};

}  // namespace

std::vector<std::string> MandarinJiebaHmm::segment(std::string_view text) const {
    const auto bounds = MandarinCharacters::boundaries(text);
    const std::size_t n = bounds.size() - 1;
    if (n == 0) return {};
    if (n == 1) return {std::string(text)};

    std::vector<const Row*> rows(n);
    for (std::size_t t = 0; t < n; ++t) {
        const Row* row = tables_.emission(text.substr(bounds[t], bounds[t + 1] - bounds[t]));
        rows[t] = row ? row : &unknownRow;
    }
    const auto lengths = wordLengths(rows);
    std::vector<std::string> words;
    words.reserve(lengths.size());
    std::size_t first = 0;
    for (const std::size_t length : lengths) {
        words.emplace_back(text.substr(bounds[first], bounds[first + length] - bounds[first]));
        first += length;
    }
    return words;
}

std::vector<std::size_t> MandarinJiebaHmm::wordLengths(const std::vector<const Row*>& rows) const {
    const std::size_t n = rows.size();
    if (n < 2) return std::vector<std::size_t>(n, 1);
    const Row& start = tables_.start();
    const auto& trans = tables_.trans();
    constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
    Row scores = {start[begin] + (*rows[0])[begin], minusInfinity, minusInfinity, start[single] + (*rows[0])[single]};
    // Each character's four back-pointers, two bits per state.
    std::vector<std::uint8_t> back(n, 0);
    for (std::size_t t = 1; t < n; ++t) {
        const Row& emission = *rows[t];
        Row next;
        std::uint8_t pointers = 0;
        for (int s = 0; s < 4; ++s) {
            double best = minusInfinity;
            int chosen = allowedPredecessors[s][0];
            for (const int p : allowedPredecessors[s]) {
                const double score = emission[s] + (scores[p] + trans[p][s]);
                if (score > best) {
                    best = score;
                    chosen = p;
                }
            }
            next[s] = best;
            pointers = static_cast<std::uint8_t>(pointers | (chosen << (2 * s)));
        }
        scores = next;
        back[t] = pointers;
    }

    std::vector<std::size_t> lengths;
    int state = scores[end] >= scores[single] ? end : single;
    // Walk back, cutting after every `end` and `single`; the words come out last first.
    std::size_t wordEnd = n;
    for (std::size_t t = n; t-- > 0;) {
        if ((state == end || state == single) && t + 1 != wordEnd) {
            lengths.push_back(wordEnd - (t + 1));
            wordEnd = t + 1;
        }
        if (t > 0) state = (back[t] >> (2 * state)) & 3;
    }
    lengths.push_back(wordEnd);
    std::reverse(lengths.begin(), lengths.end());
    return lengths;
}

}  // namespace korvane
