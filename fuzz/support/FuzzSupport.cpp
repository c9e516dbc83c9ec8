#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>

#include "platform/log/Log.h"

namespace fuzzsupport {

namespace {

namespace fs = std::filesystem;

// Inputs make the code under test log a great deal; none of it is wanted, least of all in syslog.
class SilentSink : public platform::log::OsLogSink {
public:
    bool isEnabled(platform::log::OsLogType) const override { return false; }
    void write(const platform::log::OsLogEntry&) override {}
};

fs::path makeScratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (fs::path(tmp && *tmp == '/' ? tmp : "/tmp") / "ravik-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) fail("cannot create the scratch folder");
    const fs::path root(pattern);
    for (const char* folder : {"home", "data", "config", "cache", "tmp"}) fs::create_directories(root / folder);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    platform::log::setOsLogSink(std::make_shared<SilentSink>());
    platform::log::setStandardErrorWriter([](std::string_view, std::string&) { return true; });
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(scratch(), ignored);
    });
    return root;
}

}  // namespace

const fs::path& scratch() {
    // Never destroyed: the removal at exit still needs it.
    static const fs::path* root = new fs::path(makeScratch());
    return *root;
}

namespace {
// Every harness gets its private folders and a silent log before its first input, whether or not
// it asks for them.
[[maybe_unused]] const bool processReady = (scratch(), true);
}  // namespace

fs::path freshFolder(const std::string& name) {
    const fs::path folder = scratch() / name;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    return folder;
}

void writeFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write " + path.string());
}

std::vector<std::string_view> sections(std::string_view input, std::string_view separator, std::size_t count) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        const auto at = input.find(separator);
        if (at == std::string_view::npos) break;
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + separator.size());
    }
    parts.push_back(input);
    parts.resize(count);
    return parts;
}

void expected(const std::exception& error) {
    static const bool verbose = std::getenv("RAVIK_FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "expected error: %s\n", error.what());
}

void fail(std::string_view what) {
    std::fprintf(stderr, "FUZZ FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

}  // namespace fuzzsupport
