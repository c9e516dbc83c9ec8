// The choice of each next token and the text of the chosen ones.
#include <algorithm>
#include <charconv>
#include <set>

#include "korvane/asr/cohere/CoherePipeline.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

bool validIndex(int id, const std::vector<float>& scores) {
    return id >= 0 && static_cast<std::size_t>(id) < scores.size();
}

constexpr std::string_view wordStart = "\u2581";

std::string withSpacesForWordStarts(std::string_view text) {
    std::string spaced;
    spaced.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, wordStart.size()) == wordStart) {
            spaced += ' ';
            at += wordStart.size();
        } else {
            spaced += text[at++];
        }
    }
    return spaced;
}

std::string_view trimmedSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void CoherePipeline::applyRepetitionPenalty(std::vector<float>& scores, std::span<const int> history, float penalty) {
    if (penalty == 1.0f || history.empty()) return;
    const std::set<int> seen(history.begin(), history.end());
    for (int id : seen) {
        if (!validIndex(id, scores)) continue;
        float& score = scores[static_cast<std::size_t>(id)];
        score = score >= 0 ? score / penalty : score * penalty;
    }
}

void CoherePipeline::applyNoRepeatNgram(std::vector<float>& scores, std::span<const int> history, int n) {
    if (n < 1 || history.size() < static_cast<std::size_t>(n) - 1) return;
    const auto size = static_cast<std::size_t>(n);
    auto ban = [&](int id) {
        if (validIndex(id, scores)) scores[static_cast<std::size_t>(id)] = banValue;
    };
    if (size == 1) {
        for (int id : history) ban(id);
        return;
    }
    const auto key = history.last(size - 1);
    for (std::size_t i = 0; i + size <= history.size(); ++i) {
        if (std::equal(key.begin(), key.end(), history.begin() + static_cast<std::ptrdiff_t>(i))) ban(history[i + size - 1]);
    }
}

std::optional<std::uint8_t> CoherePipeline::parseByteFallback(std::string_view piece) {
    if (piece.size() != 6 || !piece.starts_with("<0x") || !piece.ends_with(">")) return std::nullopt;
    std::string_view digits = piece.substr(3, 2);
    // A sign is read as an integer parser reads one; a negative value must still be zero.
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size() || (negative && value != 0)) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

std::string CoherePipeline::convertTokensToText(std::span<const int> tokenIds, const Vocabulary& vocabulary) {
    std::string text, bytes;
    auto flush = [&] {
        if (bytes.empty()) return;
        text += platform::text::repairUtf8(bytes);
        bytes.clear();
    };
    for (int id : tokenIds) {
        if (id <= CohereAsrConfig::SpecialTokens::startToken) continue;
        const auto found = vocabulary.find(id);
        if (found == vocabulary.end() || found->second.empty() || found->second.starts_with("<|")) continue;
        if (const auto byte = parseByteFallback(found->second)) {
            bytes.push_back(static_cast<char>(*byte));
            continue;
        }
        flush();
        text += found->second;
    }
    flush();
    return std::string(trimmedSpacesAndTabs(withSpacesForWordStarts(text)));
}

}  // namespace korvane
