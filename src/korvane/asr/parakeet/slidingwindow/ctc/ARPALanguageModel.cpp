#include "korvane/asr/parakeet/slidingwindow/ctc/ARPALanguageModel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "korvane/shared/AppLogger.h"
#include "korvane/shared/StringUtils.h"
#include "korvane/shared/TextTrimming.h"
#include "platform/text/NumberParsing.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

const AppLogger& logger() {
    static const AppLogger instance("ARPALanguageModel");
    return instance;
}

// Lines of a file read in fixed pieces, so a large model is never held whole. A line longer than
// the bound is dropped as it streams by and reported as an overlong line instead.
class ARPALineReader {
public:
    enum class Result { line, overlong, end };

    static std::optional<ARPALineReader> open(const fs::path& path) {
        int fd;
        do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) return std::nullopt;
        struct stat status {};
        if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
            ::close(fd);
            return std::nullopt;
        }
        return ARPALineReader(fd, path);
    }

    ARPALineReader(ARPALineReader&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), buffer_(std::move(other.buffer_)) {}
    ARPALineReader& operator=(ARPALineReader&&) = delete;
    ~ARPALineReader() {
        if (fd_ >= 0) ::close(fd_);  // a failing close of a read-only file loses nothing
    }

    // The next line without its line feed (a view into the reader, valid until the next call), or
    // for an overlong line its first bytes.
    Result readLine(std::string_view& line) {
        for (;;) {
            const char* begin = buffer_.data() + start_;
            const std::size_t available = buffer_.size() - start_;
            const void* found = scanned_ < available ? std::memchr(begin + scanned_, '\n', available - scanned_) : nullptr;
            if (found) {
                const std::size_t length = static_cast<const char*>(found) - begin;
                start_ += length + 1;
                scanned_ = 0;
                if (skipping_ || length > ARPALanguageModel::maximumLineBytes) {
                    if (!skipping_) overlongStart_.assign(begin, overlongPrefixBytes);
                    skipping_ = false;
                    line = overlongStart_;
                    return Result::overlong;
                }
                line = std::string_view(begin, length);
                return Result::line;
            }
            scanned_ = available;
            if (available > ARPALanguageModel::maximumLineBytes) {
                if (!skipping_) overlongStart_.assign(begin, overlongPrefixBytes);
                skipping_ = true;
                buffer_.clear();
                start_ = scanned_ = 0;
            }
            if (eof_) {
                if (skipping_) {
                    skipping_ = false;
                    line = overlongStart_;
                    return Result::overlong;
                }
                if (available == 0) return Result::end;
                line = std::string_view(begin, available);
                start_ = buffer_.size();
                scanned_ = 0;
                return Result::line;
            }
            fill();
        }
    }

private:
    static constexpr std::size_t overlongPrefixBytes = 200;

    ARPALineReader(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}

    void fill() {
        if (start_ > 0) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        const std::size_t kept = buffer_.size();
        buffer_.resize(kept + ARPALanguageModel::chunkSize);
        ssize_t count;
        do count = ::read(fd_, buffer_.data() + kept, ARPALanguageModel::chunkSize);
        while (count < 0 && errno == EINTR);
        if (count < 0) {
            const int error = errno;
            buffer_.resize(kept);
            throw platform::SystemError::fromErrno(error, "Could not read", path_);
        }
        buffer_.resize(kept + static_cast<std::size_t>(count));
        if (count == 0) eof_ = true;
    }

    int fd_;
    fs::path path_;
    std::string buffer_;
    std::size_t start_ = 0;    // first byte not yet returned
    std::size_t scanned_ = 0;  // bytes after start_ known to hold no line feed
    bool eof_ = false;
    bool skipping_ = false;
    std::string overlongStart_;
};

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Whitespace and line breaks off both ends; the full Unicode classes only when a non-ASCII byte
// stands at an end.
std::string_view trimmed(std::string_view line, std::string& storage) {
    while (!line.empty() && isAsciiSpace(line.front())) line.remove_prefix(1);
    while (!line.empty() && isAsciiSpace(line.back())) line.remove_suffix(1);
    if (!line.empty() && (static_cast<unsigned char>(line.front()) >= 0x80 || static_cast<unsigned char>(line.back()) >= 0x80)) {
        storage = TextTrimming::trimmingWhitespaceAndNewlines(line);
        return storage;
    }
    return line;
}

void logMalformed(std::string_view line) {
    logger().warning("Skipping malformed ARPA line: " + StringUtils::leadingCharacters(line));
}

enum class Section { other, unigrams, bigrams };

float naturalOrZero(std::string_view field) {
    return platform::text::parseFloat(field).value_or(0.0f) * ARPALanguageModel::log10ToNat;
}

}  // namespace

ARPALanguageModel ARPALanguageModel::load(const fs::path& path) {
    auto reader = ARPALineReader::open(path);
    if (!reader) throw ARPAError::cannotOpen(path);

    ARPALanguageModel model;
    Section section = Section::other;
    std::string storage;
    std::vector<std::string_view> fields;
    std::string_view raw;
    WordMap<Entry>* lastFirst = nullptr;  // nodes of the outer map stay where they are
    std::string lastFirstWord;
    for (;;) {
        const auto result = reader->readLine(raw);
        if (result == ARPALineReader::Result::end) break;
        if (result == ARPALineReader::Result::overlong) {
            logMalformed(platform::text::repairUtf8(raw) + "\u2026");
            continue;
        }
        if (!platform::text::isValidUtf8(raw)) {
            logMalformed(platform::text::repairUtf8(raw));
            continue;
        }
        const std::string_view line = trimmed(raw, storage);
        if (line.empty() || line.starts_with("\\data\\")) continue;
        if (line == "\\end\\") break;
        if (line.front() == '\\') {
            section = line == "\\1-grams:" ? Section::unigrams : line == "\\2-grams:" ? Section::bigrams : Section::other;
            continue;
        }
        if (line.starts_with("ngram ")) continue;

        fields.clear();
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        const auto value = platform::text::parseFloat(fields[0]);
        if (!value) {
            logMalformed(line);
            continue;
        }
        const float logProb = *value * log10ToNat;
        if (section == Section::unigrams && fields.size() >= 2) {
            const float backoff = fields.size() == 2 ? 0.0f : naturalOrZero(fields[2]);
            model.unigrams.insert_or_assign(std::string(fields[1]), Entry{logProb, backoff});
        } else if (section == Section::bigrams && fields.size() >= 3) {
            const float backoff = fields.size() == 3 ? 0.0f : naturalOrZero(fields[3]);
            // Files list a word's bigrams together: the last first word's map is usually the one.
            if (!lastFirst || lastFirstWord != fields[1]) {
                auto first = model.bigrams.find(fields[1]);
                if (first == model.bigrams.end()) first = model.bigrams.emplace(std::string(fields[1]), WordMap<Entry>{}).first;
                lastFirst = &first->second;
                lastFirstWord.assign(fields[1]);
            }
            lastFirst->insert_or_assign(std::string(fields[2]), Entry{logProb, backoff});
        }
    }
    return model;
}

float ARPALanguageModel::score(std::string_view word, std::optional<std::string_view> prev) const {
    float backoff = 0;
    if (prev) {
        if (const auto first = bigrams.find(*prev); first != bigrams.end()) {
            if (const auto pair = first->second.find(word); pair != first->second.end()) return pair->second.logProb;
        }
        if (const auto entry = unigrams.find(*prev); entry != unigrams.end()) backoff = entry->second.backoff;
    }
    const auto entry = unigrams.find(word);
    return backoff + (entry != unigrams.end() ? entry->second.logProb : unkLogProb);
}

}  // namespace korvane
