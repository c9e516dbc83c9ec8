#include "platform/sys/FileDescriptor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/sys/Error.h"

namespace platform::sys {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

void writeAll(int fd, std::string_view data, const std::filesystem::path& path) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError::fromErrno(errno, "Could not write", path);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool readAll(int fd, std::size_t limit, std::string& out, const std::filesystem::path& path) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError::fromErrno(errno, "Could not read", path);
        }
        if (n == 0) return true;
        if (static_cast<std::size_t>(n) > limit - std::min(limit, out.size())) return false;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace platform::sys
