#pragma once

#include <filesystem>
#include <string_view>

namespace platform::sys {

// Owns an open file descriptor and closes it when it goes away.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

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

}  // namespace platform::sys
