#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinDict.h"

#include <algorithm>
#include <cstring>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinCharacters.h"
#include "platform/sys/FileIO.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

// Reads records from untrusted bytes: every length is checked against the bytes left.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    bool atEnd() const { return pos_ >= data_.size(); }
    std::size_t left() const { return data_.size() - pos_; }

    std::uint8_t byte() { return static_cast<std::uint8_t>(data_[pos_++]); }
    std::uint16_t u16() {
        const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
        pos_ += 2;
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }
    std::uint32_t u32() {
        const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
        pos_ += 4;
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
    }
    std::string_view bytes(std::size_t count) {
        const auto out = data_.substr(pos_, count);
        pos_ += count;
        return out;
    }

    // n readings, each a length byte and that many bytes of UTF-8.
    std::vector<std::string> readings(std::size_t n, const std::string& piece) {
        std::vector<std::string> out;
        out.reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
            if (atEnd()) throw MandarinPinyinDict::LoadError::truncated(piece + " pinyin");
            const std::size_t length = byte();
            if (length > left()) throw MandarinPinyinDict::LoadError::truncated(piece + " pinyin payload");
            const auto text = bytes(length);
            if (!platform::text::isValidUtf8(text)) throw MandarinPinyinDict::LoadError::truncated(piece + " pinyin utf8");
            out.emplace_back(text);
        }
        return out;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

}  // namespace

MandarinPinyinDict::LoadError::LoadError(std::string name) : Error("Mandarin G2P dict " + name + " is truncated"), name_(std::move(name)) {}

MandarinPinyinDict::LoadError MandarinPinyinDict::LoadError::truncated(const std::string& name) {
    return LoadError(name);
}

MandarinPinyinDict::MandarinPinyinDict(Phrases phrases, Singles singles) {
    auto data = std::make_shared<Data>();
    // Parsed maps are keyed in NFC already; maps from elsewhere are re-keyed.
    const bool keyed =
        std::all_of(phrases.begin(), phrases.end(), [](const auto& entry) { return MandarinCharacters::isKey(entry.first); });
    if (keyed) {
        data->phrases = std::move(phrases);
    } else {
        for (auto& [phrase, readings] : phrases) data->phrases.insert_or_assign(MandarinCharacters::key(phrase), std::move(readings));
    }
    data->singles = std::move(singles);
    std::int64_t longest = 1;
    for (const auto& entry : data->phrases) {
        // A character has at least one scalar: only keys with more scalars than the longest so far
        // need splitting.
        const auto scalars = static_cast<std::int64_t>(
            std::count_if(entry.first.begin(), entry.first.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        if (scalars <= longest) continue;
        longest = std::max(longest, static_cast<std::int64_t>(MandarinCharacters::count(entry.first)));
    }
    data->maxPhraseCharCount = longest;
    data_ = std::move(data);
}

MandarinPinyinDict::Singles MandarinPinyinDict::parseSingles(std::string_view data) {
    Singles singles;
    Reader reader(data);
    while (!reader.atEnd()) {
        if (reader.left() < 5) throw LoadError::truncated("singles");
        const std::uint32_t scalar = reader.u32();
        const std::size_t count = reader.byte();
        singles.insert_or_assign(scalar, reader.readings(count, "singles"));
    }
    return singles;
}

MandarinPinyinDict::Phrases MandarinPinyinDict::parsePhrases(std::string_view data) {
    Phrases phrases;
    // A record of a two-character phrase and its two readings takes about 20 bytes; rehashing a
    // dictionary of hundreds of thousands of phrases as it grows costs more than its parse.
    phrases.reserve(data.size() / 20);
    Reader reader(data);
    while (!reader.atEnd()) {
        if (reader.left() < 3) throw LoadError::truncated("phrases");
        const std::size_t length = reader.u16();
        if (length + 1 > reader.left()) throw LoadError::truncated("phrases payload");
        const auto phrase = reader.bytes(length);
        if (!platform::text::isValidUtf8(phrase)) throw LoadError::truncated("phrases utf8");
        const std::size_t count = reader.byte();
        phrases.insert_or_assign(MandarinCharacters::key(phrase), reader.readings(count, "phrases"));
    }
    return phrases;
}

MandarinPinyinDict MandarinPinyinDict::load(const std::filesystem::path& singlesFile, const std::filesystem::path& phrasesFile) {
    auto singles = parseSingles(platform::sys::readFile(singlesFile));
    auto phrases = parsePhrases(platform::sys::readFile(phrasesFile));
    return MandarinPinyinDict(std::move(phrases), std::move(singles));
}

}  // namespace korvane
