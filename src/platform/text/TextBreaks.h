#pragma once

#include <cstddef>
#include <functional>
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

// Offsets where a line may begin, after 0, ascending, the last one the text's
// size. `hard` marks a break the text forces (after a line feed).
struct LineBreak {
    std::size_t offset = 0;
    bool hard = false;
    bool operator==(const LineBreak&) const = default;
};
std::vector<LineBreak> lineBreaks(std::string_view utf8);

}  // namespace platform::text
