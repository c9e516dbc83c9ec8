#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::sys {

// Owns an open file descriptor and closes it when it goes away.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;

    int get() const { return fd_; }
    // Gives up ownership, so the caller can close it and see the result.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Writes every byte, retrying short and interrupted writes. Throws SystemError naming `path`.
void writeAll(int fd, std::string_view data, const std::filesystem::path& path);

// Appends what is left to read to `out` until the end; false, with `out` cut short, as soon as more
// than `limit` bytes came. Retries interrupted reads. Throws SystemError naming `path`.
bool readAll(int fd, std::size_t limit, std::string& out, const std::filesystem::path& path);

}  // namespace platform::sys
