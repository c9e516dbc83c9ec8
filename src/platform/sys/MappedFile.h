#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::sys {

// A whole file's bytes, read-only: mapped where the system allows it, read into memory where it
// does not (pipes, some network file systems). Throws SystemError when the file cannot be read.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {data_, size_}; }
    bool isMapped() const { return mapped_; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::string copy_;
};

}  // namespace platform::sys
