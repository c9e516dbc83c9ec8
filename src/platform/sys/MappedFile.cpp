#include "platform/sys/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/sys/Error.h"
#include "platform/sys/FileDescriptor.h"
#include "platform/sys/FileIO.h"

namespace platform::sys {

MappedFile::MappedFile(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw SystemError::fromErrno(errno, "open", path);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) throw SystemError::fromErrno(errno, "stat", path);
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        const auto size = static_cast<std::size_t>(status.st_size);
        void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (address != MAP_FAILED) {
            data_ = static_cast<const char*>(address);
            size_ = size;
            mapped_ = true;
            return;
        }
    }
    copy_ = readFile(path);
    data_ = copy_.data();
    size_ = copy_.size();
}

MappedFile::~MappedFile() {
    if (mapped_) ::munmap(const_cast<char*>(data_), size_);
}

}  // namespace platform::sys
