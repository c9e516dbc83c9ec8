#include "korvane/tts/kokoro/g2p/mandarin/MandarinCharacters.h"

#include "platform/text/Normalization.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"

namespace korvane::MandarinCharacters {

namespace {

std::size_t simpleLength(const unsigned char* p, std::size_t n, std::size_t i) {
    const unsigned char lead = p[i];
    if (lead < 0x80) return lead == '\r' || lead == '\n' ? 0 : 1;
    if ((lead & 0xF0) != 0xE0 || n - i < 3) return 0;
    const unsigned char b1 = p[i + 1], b2 = p[i + 2];
    if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return 0;
    // Every range below lies above U+0800 and outside the surrogates, so no overlong or surrogate
    // sequence gets through.
    const char32_t c = (char32_t(lead & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | char32_t(b2 & 0x3F);
    const bool simple =
        (c >= 0x3000 && c <= 0x3029) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF5E);
    return simple ? 3 : 0;
}

std::size_t utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

bool onlyComposedScalars(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = simpleLength(p, text.size(), i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::size_t simpleScalarLength(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return 0;
    return simpleLength(reinterpret_cast<const unsigned char*>(text.data()), text.size(), offset);
}

std::vector<std::size_t> boundaries(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::vector<std::size_t> out;
    out.reserve(n / 2 + 2);
    out.push_back(0);
    // Invariant: i is a boundary, and the scalar before it, if any, is a fast-path one.
    for (std::size_t i = 0; i < n;) {
        const std::size_t length = simpleLength(p, n, i);
        if (length != 0 && (i + length == n || simpleLength(p, n, i + length) != 0)) {
            i += length;
            out.push_back(i);
            continue;
        }
        // A stretch up to the next pair of fast-path scalars, where a boundary is certain. Bytes
        // inside a multi-byte sequence are never fast-path leads, so stepping by one byte over
        // other scalars cannot land inside one.
        std::size_t j = i;
        std::size_t simpleEnd = n + 1;
        while (j < n) {
            const std::size_t step = simpleLength(p, n, j);
            if (step == 0) {
                ++j;
                continue;
            }
            if (j == simpleEnd) break;
            simpleEnd = j + step;
            j += step;
        }
        const auto stretch = platform::text::graphemeBoundaries(text.substr(i, j - i));
        for (std::size_t k = 1; k < stretch.size(); ++k) out.push_back(i + stretch[k]);
        if (out.back() != j) out.push_back(j);  // ICU always ends at the stretch's end; keep the cover whole regardless
        i = j;
    }
    return out;
}

std::size_t count(std::string_view text) {
    return boundaries(text).size() - 1;
}

std::string key(std::string_view text) {
    if (onlyComposedScalars(text)) return std::string(text);
    return platform::text::canonicalKey(text);
}

bool isKey(std::string_view text) {
    return onlyComposedScalars(text) || platform::text::canonicalKey(text) == text;
}

std::string_view trimmed(std::string_view text, bool (*predicate)(char32_t)) {
    const auto all = platform::text::scalars(text);
    std::size_t first = 0, last = all.size();
    while (first < last && predicate(all[first])) ++first;
    while (last > first && predicate(all[last - 1])) --last;
    std::size_t offset = 0, begin = 0, end = text.size();
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (k == first) begin = offset;
        if (k == last) end = offset;
        offset += utf8Length(all[k]);
    }
    if (first == all.size()) begin = end = text.size();
    return text.substr(begin, end - begin);
}

std::string_view firstCharacter(std::string_view text) {
    if (text.empty()) return text;
    const std::size_t length = simpleLength(reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0);
    if (length != 0 && (length == text.size() || simpleScalarLength(text, length) != 0)) return text.substr(0, length);
    const auto bounds = boundaries(text);
    return text.substr(0, bounds[1]);
}

std::optional<char32_t> singleScalar(std::string_view character) {
    const auto* p = reinterpret_cast<const unsigned char*>(character.data());
    const std::size_t n = character.size();
    if (n == 0 || n > 4) return std::nullopt;
    const unsigned char lead = p[0];
    if (lead < 0x80) return n == 1 ? std::optional<char32_t>(lead) : std::nullopt;
    std::size_t length;
    char32_t c;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return std::nullopt;
    }
    if (n != length || p[1] < low || p[1] > high) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (p[k] & 0x3F);
    }
    return c;
}

}  // namespace korvane::MandarinCharacters
