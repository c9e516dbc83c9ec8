#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Helpers every harness shares, in the libFuzzer build and in the replay build alike.
namespace fuzzsupport {

// A private folder for the whole process, made when it starts: HOME, the XDG folders and TMPDIR
// point into it, the log is silenced, and it is removed when the process ends.
const std::filesystem::path& scratch();

// An empty folder of that name below scratch(), emptied again on every call.
std::filesystem::path freshFolder(const std::string& name);

// Writes the bytes, creating the parent folders.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// The input as text.
inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut at the first `count - 1` occurrences of the separator; missing parts are empty,
// and the last part keeps any further separators.
std::vector<std::string_view> sections(std::string_view input, std::string_view separator, std::size_t count);

// Reads an input as little-endian numbers; bytes past its end read as 0.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(u16() | (static_cast<std::uint32_t>(u16()) << 16)); }
    // The bytes not read yet.
    std::vector<std::uint8_t> rest() const {
        return at_ < size_ ? std::vector<std::uint8_t>(data_ + at_, data_ + size_) : std::vector<std::uint8_t>{};
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// For a typed error that is a correct answer to the input: silent, unless RAVIK_FUZZ_VERBOSE is
// set (for seeing what seeds reach).
void expected(const std::exception& error);

// Reports a broken property of the code under test and aborts, which both builds take as a finding.
[[noreturn]] void fail(std::string_view what);

}  // namespace fuzzsupport

#define FUZZ_CHECK(condition)                                                                                                 \
    do {                                                                                                                      \
        if (!(condition))                                                                                                     \
            ::fuzzsupport::fail(std::string("check failed: " #condition " at ") + __FILE__ + ":" + std::to_string(__LINE__)); \
    } while (false)
