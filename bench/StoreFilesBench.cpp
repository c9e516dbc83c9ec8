// Reading the application's store files at start-up when they hold more than a person ever writes:
// 50 MB of nested brackets as one setting's value, and a million flat entries, through the real
// stores (the settings file, the vocabulary) and through the shared entry reader alone, as a
// million settings, a million list entries, a million settings one of which is damaged, a million
// list entries each missing a quote (every one read by the search for the next entry), and the
// 50 MB of nested brackets (the reader's limits are set far above these files).
//
// Every case runs in a fresh child process of this program, which loads its file once and reports
// the time the load took and its peak resident set (VmHWM); "idle" is a child that loads an empty
// settings file. Each run reads a new name for the same file (a hard link), so a run that moves or
// rewrites what it read leaves the next run the same input. Times are the best of the runs (one run
// for cases slower than ten seconds).
//
// Arguments, when given, name the cases to run.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/desktop/JsonEntriesFile.h"
#include "platform/desktop/JsonFileUserDefaults.h"
#include "platform/log/Log.h"
#include "velto/core/Vocabulary.h"

namespace {

namespace fs = std::filesystem;
using platform::desktop::JsonEntriesFile;

constexpr std::size_t million = 1'000'000;
constexpr std::size_t nestedBytes = 50'000'000;

class SilentLog : public platform::log::OsLogSink {
public:
    bool isEnabled(platform::log::OsLogType) const override { return false; }
    void write(const platform::log::OsLogEntry&) override {}
};

double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return -1;
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string millionSettings(bool damaged) {
    std::string text = "{\n";
    for (std::size_t i = 0; i < million; ++i) {
        if (i) text += ",\n";
        text += "  \"key" + std::to_string(i) + "\": {\"integer\": " + std::to_string(i) + "}";
        // A number the parser refuses spoils the document for it, not the entry for the reader.
        if (damaged && i == million / 2) text += ",\n  \"far\": {\"real\": 1e999}";
    }
    return text + "\n}\n";
}

std::string millionVocabularyEntries(bool quoteMissing) {
    std::string text = "[\n";
    for (std::size_t i = 0; i < million; ++i) {
        if (i) text += ",\n";
        text += R"(  {"from": "heard )" + std::to_string(i) + (quoteMissing ? "" : "\"") + R"(, "to": "written"})";
    }
    return text + "\n]\n";
}

struct Case {
    const char* name;
    const char* fixture;  // below the fixtures folder; read through a new link in a fresh folder
    const char* linkName;
    // Loads the file at the path (a data home's Velto folder for the vocabulary); the entries held.
    std::size_t (*load)(const fs::path& file);
};

std::size_t loadSettings(const fs::path& file) {
    platform::desktop::JsonFileUserDefaults defaults(file, [] { return std::int64_t{1700000000}; });
    return defaults.snapshot().size();
}

std::size_t loadVocabulary(const fs::path& file) {
    ::setenv("XDG_DATA_HOME", file.parent_path().parent_path().c_str(), 1);
    velto::Vocabulary vocabulary([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); });
    return vocabulary.entries().size();
}

std::size_t readEntries(const fs::path& file, JsonEntriesFile::Shape shape) {
    std::size_t count = 0;
    // Limits far above the files, so that the reader reads them all.
    JsonEntriesFile reader(file, shape, {std::uintmax_t{1} << 30, 8}, "Bench");
    reader.load(
        [&](const std::string&, const nlohmann::json& value) {
            ++count;
            return value.is_object();
        },
        [] { return std::int64_t{1700000000}; });
    return count;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"idle", "empty.json", "defaults.json", loadSettings},
        {"settings-nested-50MB", "nested-setting.json", "defaults.json", loadSettings},
        {"settings-million", "million-settings.json", "defaults.json", loadSettings},
        {"vocabulary-million", "million-vocabulary.json", "Velto/vocabulary.json", loadVocabulary},
        {"reader-settings-million", "million-settings.json", "defaults.json",
         [](const fs::path& file) { return readEntries(file, JsonEntriesFile::Shape::object); }},
        {"reader-settings-million-damaged", "million-settings-damaged.json", "defaults.json",
         [](const fs::path& file) { return readEntries(file, JsonEntriesFile::Shape::object); }},
        {"reader-list-million", "million-vocabulary.json", "Velto/vocabulary.json",
         [](const fs::path& file) { return readEntries(file, JsonEntriesFile::Shape::array); }},
        {"reader-list-million-quotes-missing", "million-vocabulary-damaged.json", "Velto/vocabulary.json",
         [](const fs::path& file) { return readEntries(file, JsonEntriesFile::Shape::array); }},
        {"reader-settings-nested-50MB", "nested-setting.json", "defaults.json",
         [](const fs::path& file) { return readEntries(file, JsonEntriesFile::Shape::object); }},
    };
    return all;
}

void writeFixtures(const fs::path& folder) {
    writeText(folder / "empty.json", "{}");
    std::string nested = "{\"deep\": ";
    nested.append(nestedBytes, '[');
    writeText(folder / "nested-setting.json", nested + "}\n");
    writeText(folder / "million-settings.json", millionSettings(false));
    writeText(folder / "million-settings-damaged.json", millionSettings(true));
    writeText(folder / "million-vocabulary.json", millionVocabularyEntries(false));
    writeText(folder / "million-vocabulary-damaged.json", millionVocabularyEntries(true));
}

struct Measure {
    double seconds = -1;
    double peakMegabytes = -1;
    std::size_t entries = 0;
};

// One load in a child process: this program again, with the case and the file to read.
Measure runChild(const Case& which, const fs::path& file) {
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + program + "' --child '" + which.name + "' '" + file.string() + "'";
    Measure measure;
    if (std::FILE* child = ::popen(command.c_str(), "r")) {
        if (std::fscanf(child, "%lf %lf %zu", &measure.seconds, &measure.peakMegabytes, &measure.entries) != 3) measure = {};
        ::pclose(child);
    }
    return measure;
}

int child(const std::string& name, const fs::path& file) {
    platform::log::setOsLogSink(std::make_shared<SilentLog>());
    for (const auto& which : cases()) {
        if (name != which.name) continue;
        const auto start = std::chrono::steady_clock::now();
        const std::size_t entries = which.load(file);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%f %f %zu\n", seconds, peakMegabytes(), entries);
        return 0;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") return child(argv[2], argv[3]);
    const std::vector<std::string> chosen(argv + 1, argv + argc);
    char pattern[] = "/tmp/ravik-bench-stores-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    writeFixtures(root / "fixtures");
    std::printf("%-34s %12s %10s %10s\n", "case", "file MB", "seconds", "peak MB");
    int run = 0;
    for (const auto& which : cases()) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), which.name) == chosen.end()) continue;
        const fs::path fixture = root / "fixtures" / which.fixture;
        Measure best;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const fs::path file = root / ("run" + std::to_string(run++)) / which.linkName;
            fs::create_directories(file.parent_path());
            fs::create_hard_link(fixture, file);
            const Measure measure = runChild(which, file);
            if (best.seconds < 0 || (measure.seconds >= 0 && measure.seconds < best.seconds)) best = measure;
            if (measure.seconds < 0 || measure.seconds > 10) break;
        }
        std::printf("%-34s %12.1f %10.4f %10.1f   entries %zu\n", which.name, double(fs::file_size(fixture)) / 1e6, best.seconds,
                    best.peakMegabytes, best.entries);
        std::fflush(stdout);
    }
    fs::remove_all(root);
    return 0;
}
