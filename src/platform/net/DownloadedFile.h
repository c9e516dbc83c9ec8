#pragma once

#include <filesystem>

namespace platform::net {

// A received body on disk under a temporary name. It is removed when this object goes away
// unless it was moved into place first, so a failed or abandoned download leaves nothing. While
// it lives it may hold a flock on the file, which tells sweeps of stale temporaries that its
// writer still runs.
class DownloadedFile {
public:
    DownloadedFile() = default;
    explicit DownloadedFile(std::filesystem::path path, int lockDescriptor = -1) : path_(std::move(path)), lock_(lockDescriptor) {}
    ~DownloadedFile();
    DownloadedFile(DownloadedFile&& other) noexcept;
    DownloadedFile& operator=(DownloadedFile&& other) noexcept;
    DownloadedFile(const DownloadedFile&) = delete;
    DownloadedFile& operator=(const DownloadedFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Renames the file to `destination` (same file system); afterwards this object owns nothing.
    // Throws SystemError, and then still owns the file.
    void moveTo(const std::filesystem::path& destination);
    // Gives up ownership without touching the file.
    std::filesystem::path release();

private:
    void remove() noexcept;
    void unlock() noexcept;
    std::filesystem::path path_;
    int lock_ = -1;
};

}  // namespace platform::net
