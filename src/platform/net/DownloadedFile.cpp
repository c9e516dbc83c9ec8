#include "platform/net/DownloadedFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/sys/Error.h"

namespace platform::net {

DownloadedFile::~DownloadedFile() { remove(); }

DownloadedFile::DownloadedFile(DownloadedFile&& other) noexcept : path_(std::move(other.path_)), lock_(other.lock_) {
    other.path_.clear();
    other.lock_ = -1;
}

DownloadedFile& DownloadedFile::operator=(DownloadedFile&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        lock_ = other.lock_;
        other.path_.clear();
        other.lock_ = -1;
    }
    return *this;
}

void DownloadedFile::unlock() noexcept {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

void DownloadedFile::moveTo(const std::filesystem::path& destination) {
    if (::rename(path_.c_str(), destination.c_str()) != 0) {
        throw SystemError::fromErrno(errno, "Could not move the downloaded file to", destination);
    }
    path_.clear();
    unlock();
}

std::filesystem::path DownloadedFile::release() {
    auto path = std::move(path_);
    path_.clear();
    unlock();
    return path;
}

void DownloadedFile::remove() noexcept {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    unlock();
}

}  // namespace platform::net
