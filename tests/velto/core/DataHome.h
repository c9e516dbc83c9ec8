#pragma once

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "velto/core/WallClock.h"

// A private data home for one test: the stores' "Velto" folder lies inside it.
class DataHome {
public:
    DataHome() { environment_.set("XDG_DATA_HOME", directory_.path().string()); }

    std::filesystem::path file(const std::string& name) const { return directory_ / "Velto" / name; }
    void write(const std::string& name, const std::string& contents) const {
        directory_.write(std::filesystem::path("Velto") / name, contents);
    }
    std::string read(const std::string& name) const { return testsupport::readText(file(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    void remove(const std::string& name) const { std::filesystem::remove(file(name)); }

    // Every file name in the folder.
    std::set<std::string> files() const {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(directory_ / "Velto", error))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    testsupport::TemporaryDirectory directory_;
    testsupport::ScopedEnvironment environment_;
};

// A clock standing still at the given Unix time.
inline velto::WallClock clockAt(double unixSeconds) {
    auto time = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(unixSeconds)));
    return [time] { return time; };
}
