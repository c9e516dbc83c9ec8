#include "platform/sys/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/sys/Error.h"
#include "platform/sys/FileDescriptor.h"

namespace platform::sys {

void writeFileAtomically(const std::filesystem::path& path, std::string_view contents, mode_t mode) {
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw SystemError(SystemError::posixDomain, ec.value(), "Could not create folder \"" + folder.string() + "\": " + ec.message(),
                          folder);

    std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    int raw = ::mkstemp(pattern.data());
    if (raw < 0) throw SystemError::fromErrno(errno, "Could not create a temporary file for", path);
    FileDescriptor fd(raw);
    std::filesystem::path temporary(pattern);
    try {
        if (::fchmod(fd.get(), mode) != 0) throw SystemError::fromErrno(errno, "Could not set the mode of", temporary);
        writeAll(fd.get(), contents, temporary);
        if (::fsync(fd.get()) != 0) throw SystemError::fromErrno(errno, "Could not flush", temporary);
        if (::close(fd.release()) != 0) throw SystemError::fromErrno(errno, "Could not close", temporary);
        if (::rename(temporary.c_str(), path.c_str()) != 0) throw SystemError::fromErrno(errno, "Could not replace", path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

namespace {

// Reads until the end of the file or until more than `limit` bytes came; returns false then.
bool readUpTo(const std::filesystem::path& path, std::size_t limit, std::string& out) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw SystemError::fromErrno(errno, "Could not open", path);
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) out.reserve(std::min(static_cast<std::size_t>(st.st_size), limit));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError::fromErrno(errno, "Could not read", path);
        }
        if (n == 0) return true;
        if (static_cast<std::size_t>(n) > limit - out.size()) return false;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::string readFile(const std::filesystem::path& path) {
    std::string out;
    readUpTo(path, out.max_size(), out);
    return out;
}

std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t limit) {
    std::string out;
    if (!readUpTo(path, limit, out)) return std::nullopt;
    return out;
}

}  // namespace platform::sys
