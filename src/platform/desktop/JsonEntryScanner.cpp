#include "platform/desktop/JsonEntryScanner.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace platform::desktop {

namespace {

using Shape = JsonEntryScanner::Shape;

constexpr std::size_t none = std::string_view::npos;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool endsBareWord(char c) {
    return isBlank(c) || c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',' || c == '"';
}

enum class Expect { nameOrEnd, name, colon, valueOrEnd, value, commaOrEnd };

struct Frame {
    char open;
    Expect expect;
    std::size_t nameStart = 0, nameEnd = 0;  // the member being read, in an object
};

class Scan {
public:
    Scan(std::string_view text, Shape shape, int maxEntryDepth, const std::function<void(const JsonEntryScanner::Entry&)>& onEntry)
        : text_(text), shape_(shape), maxEntryDepth_(std::max(maxEntryDepth, 1)), onEntry_(onEntry) {}

    JsonEntryScanner::Result run() {
        at_ = skipBlanks(0);
        const char open = shape_ == Shape::array ? '[' : '{';
        if (at_ == text_.size() || text_[at_] != open) return {};
        ++at_;
        frames_.push_back({open, shape_ == Shape::array ? Expect::valueOrEnd : Expect::nameOrEnd});
        while ((at_ = skipBlanks(at_)) < text_.size()) {
            if (recovering_) {
                recover();
                continue;
            }
            if (frames_.empty()) {
                // More after the end: the end was a stray bracket.
                wellFormed_ = false;
                frames_.push_back({open, Expect::commaOrEnd});
            }
            switch (text_[at_]) {
                case '"':
                    string();
                    break;
                case '{':
                case '[':
                    openContainer();
                    break;
                case '}':
                case ']':
                    close();
                    break;
                case ':':
                    colon();
                    break;
                case ',':
                    comma();
                    break;
                default:
                    bareWord();
                    break;
            }
        }
        if (inEntry_) {
            faulty_ = true;  // cut off
            endEntry(text_.size());
        }
        if (!frames_.empty()) wellFormed_ = false;
        return {true, wellFormed_};
    }

private:
    std::size_t skipBlanks(std::size_t at) const {
        while (at < text_.size() && isBlank(text_[at])) ++at;
        return at;
    }

    bool atTop() const { return frames_.size() == 1; }

    void beginEntry(std::size_t at) {
        inEntry_ = true;
        faulty_ = false;
        entryStart_ = valueStart_ = at;
        name_ = {};
    }

    void endEntry(std::size_t end) {
        onEntry_({name_, text_.substr(valueStart_, std::max(end, valueStart_) - valueStart_), faulty_});
        inEntry_ = false;
    }

    // The end of a string token starting at `at`, and whether it closed: a line break ends it open.
    std::pair<std::size_t, bool> stringEnd(std::size_t at) const {
        for (std::size_t i = at + 1; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c == '"') return {i + 1, true};
            if (c == '\n' || c == '\r') return {i, false};
            if (c == '\\' && i + 1 < text_.size() && text_[i + 1] != '\n' && text_[i + 1] != '\r') ++i;
        }
        return {text_.size(), false};
    }

    void string() {
        const std::size_t start = at_;
        const auto [end, closed] = stringEnd(start);
        lastStringStart_ = start;
        at_ = end;
        if (!closed) return fault(start);
        Frame& frame = frames_.back();
        switch (frame.expect) {
            case Expect::nameOrEnd:
            case Expect::name:
                if (atTop()) {
                    beginEntry(start);
                    name_ = text_.substr(start, end - start);
                }
                frame.nameStart = start;
                frame.nameEnd = end;
                frame.expect = Expect::colon;
                return;
            case Expect::valueOrEnd:
            case Expect::value:
                return scalarValue(start, end);
            case Expect::commaOrEnd:
                if (atTop() && shape_ == Shape::object) {
                    // A comma missing between two members.
                    wellFormed_ = false;
                    frame.expect = Expect::name;
                    at_ = start;
                    return;
                }
                return fault(start);
            case Expect::colon:
                return fault(start);
        }
    }

    void bareWord() {
        const std::size_t start = at_;
        while (at_ < text_.size() && !endsBareWord(text_[at_])) ++at_;
        const Expect expect = frames_.back().expect;
        if (expect == Expect::value || expect == Expect::valueOrEnd) return scalarValue(start, at_);
        fault(start);
    }

    void scalarValue(std::size_t start, std::size_t end) {
        if (atTop()) {
            // An array's entries are objects.
            if (shape_ == Shape::array) return fault(start);
            frames_.back().expect = Expect::commaOrEnd;
            return endEntry(end);
        }
        frames_.back().expect = Expect::commaOrEnd;
    }

    void openContainer() {
        const char c = text_[at_];
        Frame& frame = frames_.back();
        switch (frame.expect) {
            case Expect::valueOrEnd:
            case Expect::value:
                break;
            case Expect::nameOrEnd:
            case Expect::name:
                if (shape_ == Shape::array && c == '{' && !atTop()) {
                    // The entry did not close: this object is the next one.
                    faulty_ = true;
                    endEntry(at_);
                    frames_.resize(1);
                    frames_[0].expect = Expect::value;
                    return;
                }
                return fault(at_);
            case Expect::commaOrEnd:
                if (atTop() && shape_ == Shape::array && c == '{') {
                    // A comma missing between two elements.
                    wellFormed_ = false;
                    frame.expect = Expect::value;
                    return;
                }
                return fault(at_);
            case Expect::colon:
                return fault(at_);
        }
        if (atTop() && shape_ == Shape::array) {
            beginEntry(at_);
            if (c != '{') return fault(at_);
        }
        if (static_cast<int>(frames_.size()) > maxEntryDepth_) {
            if (shape_ != Shape::object || frame.open != '{') return fault(at_);
            // A value nests deeper than an entry may: its member starts the next entry, so that a
            // missing closing brace costs only the entry before it.
            const std::size_t nameStart = frame.nameStart, nameEnd = frame.nameEnd;
            faulty_ = true;
            endEntry(nameStart);
            frames_.resize(1);
            beginEntry(nameStart);
            name_ = text_.substr(nameStart, nameEnd - nameStart);
            valueStart_ = at_;
        }
        frames_.back().expect = Expect::commaOrEnd;
        frames_.push_back({c, c == '{' ? Expect::nameOrEnd : Expect::valueOrEnd});
        ++at_;
    }

    void close() {
        const char open = text_[at_] == '}' ? '{' : '[';
        std::size_t match = frames_.size();
        while (match > 0 && frames_[match - 1].open != open) --match;
        ++at_;
        if (match == 0) {
            markFault();  // closes nothing open
            return;
        }
        const Expect expect = frames_[match - 1].expect;
        const bool closesInTurn = match == frames_.size() &&
                                  (expect == Expect::nameOrEnd || expect == Expect::valueOrEnd || expect == Expect::commaOrEnd);
        if (!closesInTurn) markFault();
        frames_.resize(match - 1);
        if (frames_.empty()) {
            if (inEntry_) {
                faulty_ = true;
                endEntry(at_ - 1);
            }
            return;
        }
        if (atTop() && inEntry_) endEntry(at_);
    }

    void colon() {
        Frame& frame = frames_.back();
        if (frame.expect != Expect::colon) return fault(at_);
        frame.expect = Expect::value;
        ++at_;
        if (atTop()) valueStart_ = at_;
    }

    void comma() {
        Frame& frame = frames_.back();
        if (frame.expect == Expect::commaOrEnd) {
            frame.expect = frame.open == '[' ? Expect::value : Expect::name;
        } else if (atTop() && !inEntry_) {
            wellFormed_ = false;  // one comma too many between entries
        } else {
            return fault(at_);
        }
        ++at_;
    }

    // A fault that leaves the punctuation readable: the entry at hand, else the file, is damaged.
    void markFault() {
        if (inEntry_) {
            faulty_ = true;
        } else {
            wellFormed_ = false;
        }
    }

    // The entry at hand cannot be read (text between entries makes one of its own); the next one
    // is looked for from the start of its last string, which a lost quote may have run over.
    void fault(std::size_t at) {
        const bool stringInEntry = inEntry_ && lastStringStart_ != none && lastStringStart_ >= entryStart_;
        if (!inEntry_) {
            beginEntry(at);
            wellFormed_ = false;
        }
        faulty_ = true;
        recovering_ = true;
        frames_.resize(1);
        frames_[0].expect = shape_ == Shape::array ? Expect::value : Expect::name;
        at_ = std::max(stringInEntry ? lastStringStart_ + 1 : at, searchedUpTo_);
    }

    // Reads the raw bytes from at_ for the start of the next entry.
    void recover() {
        char previous = previousSignificant(at_);
        for (std::size_t at = at_; at < text_.size(); ++at) {
            const char c = text_[at];
            if (isBlank(c)) continue;
            if (at > entryStart_ && startsEntry(at, previous)) {
                endEntry(at);
                recovering_ = false;
                at_ = searchedUpTo_ = at;
                return;
            }
            previous = c;
        }
        at_ = searchedUpTo_ = text_.size();
    }

    char previousSignificant(std::size_t at) const {
        while (at > 0 && isBlank(text_[at - 1])) --at;
        return at > 0 ? text_[at - 1] : '\0';
    }

    bool startsEntry(std::size_t at, char previous) const {
        if (shape_ == Shape::array) return text_[at] == '{' && previous != ':';
        if (text_[at] != '"' || (previous != ',' && previous != '}')) return false;
        const auto [end, closed] = stringEnd(at);
        const std::size_t next = skipBlanks(end);
        return closed && next < text_.size() && text_[next] == ':';
    }

    std::string_view text_;
    Shape shape_;
    int maxEntryDepth_;
    const std::function<void(const JsonEntryScanner::Entry&)>& onEntry_;

    std::vector<Frame> frames_;
    std::size_t at_ = 0;
    bool wellFormed_ = true;
    bool recovering_ = false;
    std::size_t searchedUpTo_ = 0;
    std::size_t lastStringStart_ = none;

    bool inEntry_ = false;
    bool faulty_ = false;
    std::size_t entryStart_ = 0, valueStart_ = 0;
    std::string_view name_;
};

}  // namespace

JsonEntryScanner::Result JsonEntryScanner::scan(std::string_view text, Shape shape, int maxEntryDepth,
                                                const std::function<void(const Entry&)>& onEntry) {
    return Scan(text, shape, maxEntryDepth, onEntry).run();
}

}  // namespace platform::desktop
