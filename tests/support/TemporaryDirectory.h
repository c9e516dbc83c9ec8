#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its contents.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const std::string& prefix = "ravik-test");
    // Under `parent` instead.
    TemporaryDirectory(const std::string& prefix, const std::filesystem::path& parent);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

    // Writes a file (creating its folders) and returns its path.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& contents) const;

private:
    std::filesystem::path path_;
};

// The whole file as text (empty when missing).
std::string readText(const std::filesystem::path& path);

}  // namespace testsupport
