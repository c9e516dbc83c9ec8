#include "korvane/asr/parakeet/tdt/TokenPostProcessing.h"

#include <algorithm>
#include <numeric>

#include "korvane/asr/parakeet/tokendedup/SequenceMatcher.h"
#include "korvane/shared/ASRConstants.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/TextTrimming.h"
#include "korvane/shared/TokenLanguageFilter.h"

namespace korvane::TokenPostProcessing {

namespace {

std::string withSpaces(std::string_view piece) {
    std::string text;
    text.reserve(piece.size());
    const std::string_view marker = TokenLanguageFilter::wordBoundaryMarker;
    for (std::size_t i = 0; i < piece.size();) {
        if (piece.substr(i, marker.size()) == marker) {
            text.push_back(' ');
            i += marker.size();
        } else {
            text.push_back(piece[i++]);
        }
    }
    return text;
}

}  // namespace

std::string convertTokensToText(std::span<const int> tokenIds, const Vocabulary& vocabulary) {
    std::string joined;
    for (int id : tokenIds) {
        auto piece = vocabulary.find(id);
        if (piece != vocabulary.end()) joined += piece->second;
    }
    return TextTrimming::trimmingWhitespace(withSpaces(joined));
}

std::vector<TokenTiming> createTokenTimings(std::span<const int> tokenIds, std::span<const int> timestamps,
                                            std::span<const float> confidences, std::span<const int> tokenDurations,
                                            const Vocabulary& vocabulary) {
    if (tokenIds.empty() || timestamps.size() != tokenIds.size() || confidences.size() != tokenIds.size()) return {};
    const bool hasDurations = !tokenDurations.empty();
    const std::size_t count = hasDurations ? std::min(tokenIds.size(), tokenDurations.size()) : tokenIds.size();

    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return timestamps[a] < timestamps[b]; });

    const double frameSeconds = ASRConstants::secondsPerEncoderFrame;
    std::vector<TokenTiming> timings;
    timings.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = order[i];
        const double start = timestamps[entry] * frameSeconds;
        const int duration = hasDurations ? tokenDurations[entry] : 0;
        double end;
        if (hasDurations && duration >= 1) {
            end = start + std::max(duration * frameSeconds, frameSeconds);
        } else {
            end = start + frameSeconds;
            if (i + 1 < count) end = std::max(end, timestamps[order[i + 1]] * frameSeconds);
        }
        end = std::max(end, start + 0.001);

        const int id = tokenIds[entry];
        auto piece = vocabulary.find(id);
        std::string token = piece != vocabulary.end() ? withSpaces(piece->second) : "token_" + std::to_string(id);
        timings.push_back(TokenTiming{std::move(token), id, start, end, confidences[entry]});
    }
    return timings;
}

float calculateConfidence(int tokenCount, bool isEmpty, std::span<const float> tokenConfidences, const AppLogger& logger) {
    if (isEmpty) return ASRConstants::minConfidence;
    if (tokenConfidences.empty() || tokenConfidences.size() != static_cast<std::size_t>(std::max(tokenCount, 0))) {
        logger.warning("Expected token confidences but got none - this should not happen");
        return 0.5f;
    }
    float sum = 0;
    for (float confidence : tokenConfidences) sum += confidence;
    const float mean = sum / static_cast<float>(tokenCount);
    return std::max(std::min(mean, ASRConstants::maxConfidence), ASRConstants::minConfidence);
}

Deduplication removeDuplicateTokenSequence(std::span<const int> previous, std::span<const int> current, int maxOverlap,
                                           int boundarySearchFrames, const AppLogger& logger) {
    int removed = 0;
    if (!previous.empty() && !current.empty() && previous.back() == current.front() && ASRConstants::isPunctuationToken(current.front())) {
        current = current.subspan(1);
        removed = 1;
    }
    const auto equal = [](int a, int b) { return a == b; };

    if (auto match = SequenceMatcher::findSuffixPrefixMatch(previous, current, maxOverlap, equal)) {
        logger.debug("Found exact suffix-prefix overlap of length " + std::to_string(match->length));
        return {{current.begin() + match->length, current.end()}, match->length + removed};
    }

    const int searchLength = static_cast<int>(std::min<std::size_t>(previous.size(), 15));
    if (auto match = SequenceMatcher::findBoundedSubstringMatch(previous, current, searchLength, boundarySearchFrames, equal)) {
        const int skipped = match->rightStartIndex + match->length;
        logger.debug("Found duplicate sequence length=" + std::to_string(match->length) + " at currStart=" +
                     std::to_string(match->rightStartIndex) + " (boundarySearch=" + std::to_string(boundarySearchFrames) + ")");
        return {{current.begin() + skipped, current.end()}, skipped + removed};
    }
    return {{current.begin(), current.end()}, removed};
}

}  // namespace korvane::TokenPostProcessing
