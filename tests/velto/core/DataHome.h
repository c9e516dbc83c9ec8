#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/sys/StandardPaths.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "velto/core/WallClock.h"

// A private data home for one test: the stores' "Velto" folder lies inside it.
class DataHome {
public:
    DataHome() : home_(directory_.path()) { environment_.set("XDG_DATA_HOME", home_.string()); }

    // In memory (/dev/shm) when the system has it, where flushing to the disk costs nothing: for
    // tests that repair stores by the hundred.
    struct InMemory {};
    explicit DataHome(InMemory) : directory_("ravik-test", memory()), home_(directory_.path()) {
        environment_.set("XDG_DATA_HOME", home_.string());
    }

    // In memory, and nested so deep that the store file of that name has a path `length` bytes
    // long: near the longest path, a longer name beside the file cannot be made.
    DataHome(const std::string& fileName, std::size_t length) : directory_("ravik-test", memory()), home_(directory_.path()) {
        const std::size_t fixed = ("/Velto/" + fileName).size();
        while (home_.string().size() + fixed < length) {
            const std::size_t room = length - fixed - home_.string().size();  // a part takes its slash too
            std::size_t part = std::min<std::size_t>(room - 1, 200);
            if (room - part - 1 == 1) --part;  // a lone slash cannot follow
            home_ /= std::string(part, 'd');
        }
        std::filesystem::create_directories(home_ / "Velto");
        environment_.set("XDG_DATA_HOME", home_.string());
    }

    // The data home itself, which holds the "Velto" folder.
    const std::filesystem::path& root() const { return home_; }
    std::filesystem::path file(const std::string& name) const { return home_ / "Velto" / name; }
    void write(const std::string& name, const std::string& contents) const {
        std::filesystem::create_directories(file(name).parent_path());
        std::ofstream(file(name), std::ios::binary) << contents;
    }
    std::string read(const std::string& name) const { return testsupport::readText(file(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    void remove(const std::string& name) const { std::filesystem::remove(file(name)); }

    // Every file name in the folder.
    std::set<std::string> files() const {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(home_ / "Velto", error))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    static std::filesystem::path memory() {
        return ::access("/dev/shm", W_OK | X_OK) == 0 ? std::filesystem::path("/dev/shm") : platform::sys::temporaryDirectory();
    }

    testsupport::TemporaryDirectory directory_;
    std::filesystem::path home_;
    testsupport::ScopedEnvironment environment_;
};

// A clock standing still at the given Unix time.
inline velto::WallClock clockAt(double unixSeconds) {
    auto time = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(unixSeconds)));
    return [time] { return time; };
}
