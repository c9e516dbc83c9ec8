#include "korvane/shared/AudioSampleSource.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "platform/sys/Error.h"
#include "platform/sys/FileDescriptor.h"

namespace korvane {

namespace {

// The shared copy rule of both sources, on raw bytes of native floats.
void copyRange(const std::byte* samples, std::int64_t available, float* destination, std::int64_t offset,
               std::int64_t count) {
    if (count < 1 || available < 1) return;
    if (offset < 0) {
        // The window starts before the audio: silence up to sample 0, so that
        // every sample stays at its own place in the window.
        const std::int64_t silent = offset < -count ? count : -offset;
        std::fill_n(destination, silent, 0.0f);
        destination += silent;
        count -= silent;
        offset = 0;
    }
    if (count < 1 || offset >= available) return;
    const std::int64_t n = std::min(count, available - offset);
    std::memmove(destination, samples + offset * 4, static_cast<std::size_t>(n) * 4);
}

}  // namespace

void ArrayAudioSampleSource::copySamples(float* destination, std::int64_t offset, std::int64_t count) const {
    copyRange(reinterpret_cast<const std::byte*>(samples_.data()), sampleCount(), destination, offset, count);
}

std::shared_ptr<const DiskBackedAudioSampleSource::MappedData> DiskBackedAudioSampleSource::MappedData::read(
    const std::filesystem::path& path) {
    const platform::sys::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw platform::SystemError::fromErrno(errno, "open", path);
    return read(fd.get(), path);
}

std::shared_ptr<const DiskBackedAudioSampleSource::MappedData> DiskBackedAudioSampleSource::MappedData::read(
    int fd, const std::filesystem::path& name) {
    std::shared_ptr<MappedData> data(new MappedData());
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw platform::SystemError::fromErrno(errno, "stat", name);
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0) return data;
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (address != MAP_FAILED) {
        data->bytes_ = static_cast<const std::byte*>(address);
        data->size_ = size;
        data->mapped_ = true;
        return data;
    }
    // Where mapping is refused the bytes are read instead.
    std::string contents;
    if (::lseek(fd, 0, SEEK_SET) != 0) throw platform::SystemError::fromErrno(errno, "read", name);
    platform::sys::readAll(fd, contents.max_size(), contents, name);
    data->copy_.resize(contents.size());
    std::memcpy(data->copy_.data(), contents.data(), contents.size());
    data->bytes_ = data->copy_.data();
    data->size_ = data->copy_.size();
    return data;
}

void DiskBackedAudioSampleSource::MappedData::releasePages(std::size_t offset, std::size_t length) const {
    if (!mapped_ || offset >= size_) return;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes_ + offset);
    const auto end = reinterpret_cast<std::uintptr_t>(bytes_) + std::min(size_, offset + length);
    // Pages the range only touches go too: the mapping is read-only and file-backed, so dropping
    // a page loses nothing, and it starts on a page and ends within its last page.
    const std::uintptr_t first = begin / page * page;
    const std::uintptr_t last = (end + page - 1) / page * page;
    if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

DiskBackedAudioSampleSource::MappedData::~MappedData() {
    if (mapped_) ::munmap(const_cast<std::byte*>(bytes_), size_);
}

DiskBackedAudioSampleSource::DiskBackedAudioSampleSource(std::shared_ptr<const MappedData> mappedData,
                                                         std::filesystem::path fileURL)
    : mappedData_(std::move(mappedData)),
      fileURL_(std::move(fileURL)),
      sampleCount_(static_cast<std::int64_t>(mappedData_ ? mappedData_->size() / 4 : 0)) {}

void DiskBackedAudioSampleSource::copySamples(float* destination, std::int64_t offset, std::int64_t count) const {
    if (!mappedData_) return;
    copyRange(mappedData_->bytes(), sampleCount_, destination, offset, count);
    // Long recordings are read window by window: what was copied need not stay resident.
    if (count > 0 && offset + count > 0) {
        const std::int64_t from = std::max<std::int64_t>(offset, 0);
        mappedData_->releasePages(static_cast<std::size_t>(from) * 4, static_cast<std::size_t>(offset + count - from) * 4);
    }
}

void DiskBackedAudioSampleSource::cleanup() const {
    if (fileURL_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(fileURL_, ignored);
}

}  // namespace korvane
