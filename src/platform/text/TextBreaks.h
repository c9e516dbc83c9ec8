#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a text may be cut: between user-perceived characters and where a
// line may begin (Unicode line breaking). For layouts that wrap and
// truncate. Offsets are UTF-8 byte offsets into the text as given, which must
// be valid UTF-8 (repairUtf8 first). Safe to call from several threads.
namespace platform::text {

// Character boundaries from 0 to the text's size, ascending.
std::vector<std::size_t> graphemeBoundaries(std::string_view utf8);
// The same boundaries after 0, handed to `visit` one at a time until it returns false, without
// keeping them: for long texts read character by character. A visit may break other texts.
void forEachGraphemeBoundary(std::string_view utf8, const std::function<bool(std::size_t)>& visit);
// The characters of graphemeClusters(text) (Unicode.h), each handed to `visit` as a view that
// stays valid until this returns, until `visit` returns false, without making them all; any
// text, invalid UTF-8 read as U+FFFD.
void forEachGrapheme(std::string_view text, const std::function<bool(std::string_view)>& visit);
// The number of characters: graphemeClusters(utf8).size() (Unicode.h) without making them.
// Invalid UTF-8 is read as U+FFFD.
std::size_t graphemeCount(std::string_view utf8);

// The number of characters of a text as it grows, in time in proportion to what is added: each
// addition is read after the last few scalars of the text before it, not after all of its last
// character. Exact unless a character holds more than those before a joiner, a run of regional
// indicators or an Indic conjunct continues it, which only a hostile text does.
class GraphemeTally {
public:
    void append(std::string_view utf8);
    std::size_t count() const { return count_; }

private:
    std::size_t count_ = 0;
    std::string tail_;  // the end of the last character so far
};

// Offsets where a line may begin, after 0, ascending, the last one the text's
// size. `hard` marks a break the text forces (after a line feed).
struct LineBreak {
    std::size_t offset = 0;
    bool hard = false;
    bool operator==(const LineBreak&) const = default;
};
std::vector<LineBreak> lineBreaks(std::string_view utf8);

// The character boundaries or the line breaks of one text, found on demand near the offsets asked
// about: a layout that shows a few lines of a long text reads only those, whatever the text's
// length. The same offsets as graphemeBoundaries and lineBreaks (`hard` only for line breaks).
// The text must be valid UTF-8 and outlive the finder; a finder serves one thread.
class BreakFinder {
public:
    enum class Kind { character, line };

    BreakFinder(std::string_view utf8, Kind kind);
    ~BreakFinder();
    BreakFinder(const BreakFinder&) = delete;
    BreakFinder& operator=(const BreakFinder&) = delete;

    // The first after `offset`; nothing at the text's end.
    std::optional<LineBreak> following(std::size_t offset);
    // The last before `offset`, 0 not counted; nothing when there is none.
    std::optional<LineBreak> preceding(std::size_t offset);

private:
    struct Icu;
    std::string_view text_;
    Kind kind_;
    std::unique_ptr<Icu> icu_;  // none when ICU cannot break the text: code points, or no line breaks
};

// Characters for front ends that must cut any text into bounded pieces: grapheme clusters, but a
// cluster of more than `longest` scalars (a long run of combining marks) comes in runs of that
// many, between which it may be cut. The same as the clusters on every text without such a run.
class BoundedCharacters {
public:
    // The text must be valid UTF-8 and outlive this.
    BoundedCharacters(std::string_view utf8, std::size_t longest);
    // Where the character that starts at `start` (where one ends, or 0) ends.
    std::size_t endOf(std::size_t start);

private:
    std::string_view text_;
    std::size_t longest_;
    BreakFinder clusters_;
    // A stretch of one cluster asked about last, up to the cluster's end: a long one is found once.
    std::size_t clusterFrom_ = 0, clusterEnd_ = 0;
};
// Each bounded character of any text (invalid UTF-8 read as U+FFFD), handed to `visit` until it
// returns false; and their number.
void forEachBoundedCharacter(std::string_view text, std::size_t longest, const std::function<bool(std::string_view)>& visit);
std::size_t boundedCharacterCount(std::string_view text, std::size_t longest);

}  // namespace platform::text
