#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QObject>
#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <tuple>
#include <type_traits>
#include <utility>

#include "DataHome.h"
#include "platform/desktop/JsonFileUserDefaults.h"
#include "platform/sys/Accounts.h"
#include "platform/sys/StandardPaths.h"
#include "support/AccountDatabase.h"
#include "support/CapturingLog.h"
#include "support/ScopedUmask.h"
#include "velto/core/ActionRegistry.h"
#include "velto/core/FormattingRules.h"
#include "velto/core/SpokenShortcuts.h"
#include "velto/core/StoreFile.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/Vocabulary.h"

using namespace velto;
namespace fs = std::filesystem;

namespace {

constexpr double now = 1700000005;

// How a store runs: loaded, then with `change` changed so that it saves; `meanwhile` runs between
// the two.
struct StoreRun {
    StoreRun(bool change) : change(change) {}  // NOLINT: implicit, so that load(true) reads as a plain run
    StoreRun(std::function<void()> meanwhile) : change(true), meanwhile(std::move(meanwhile)) {}  // NOLINT
    void beforeChange() const {
        if (meanwhile) meanwhile();
    }

    bool change;
    std::function<void()> meanwhile;
};

// One store whose file holds independent entries, and what a fresh store holds, each entry named
// by one field.
struct Store {
    std::string fileName;
    // An entry that decodes, named `name`, on one line.
    std::function<std::string(const std::string& name)> good;
    // An entry that parses but does not decode.
    std::string bad;
    // Loads a fresh store and runs it. What it held when loaded.
    std::function<std::vector<std::string>(const StoreRun& run)> load;
    // What it holds without a readable file.
    std::vector<std::string> builtIn;
    // What it adds to a list it reads.
    std::vector<std::string> added;
    std::uintmax_t maxBytes;
    // The entries are the members of a top-level object (the settings), else an array's elements.
    bool members = false;

    char open() const { return members ? '{' : '['; }
    char close() const { return members ? '}' : ']'; }
    std::string file(const std::vector<std::string>& entries, bool closed = true) const {
        std::string text(1, open());
        for (std::size_t i = 0; i < entries.size(); ++i) text += (i ? ",\n" : "\n") + entries[i];
        return closed ? text + "\n" + close() + "\n" : text;
    }
    std::vector<std::string> expected(std::vector<std::string> names) const {
        names.insert(names.end(), added.begin(), added.end());
        return names;
    }
    // The entry laid out as the application writes it: one member a line, indented.
    std::string pretty(const std::string& entry) const {
        const std::string text = nlohmann::ordered_json::parse(open() + entry + close()).dump(2);
        return text.substr(2, text.size() - 4);
    }
};

template <typename Item, typename Name>
std::vector<std::string> names(const std::vector<Item>& items, Name name) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(name(item));
    return result;
}

// A rule list whose store is built from a clock alone and has its built-in list.
template <typename StoreType, typename Items, typename Name>
Store ruleList(std::string fileName, std::function<std::string(const std::string&)> good, std::string bad, Items items, Name name) {
    return {std::move(fileName),
            std::move(good),
            std::move(bad),
            [=](const StoreRun& run) {
                StoreType store(clockAt(now));
                auto held = names((store.*items)(), name);
                run.beforeChange();
                if (run.change) store.save();
                return held;
            },
            names(StoreType::defaults(), name),
            {},
            StoreType::maxFileBytes};
}

std::string firstPhrase(const std::vector<std::string>& phrases) {
    return phrases.empty() ? std::string() : phrases.front();
}

// The five lists of the data home, and the settings (kept in the same folder here).
const std::vector<Store>& stores() {
    static const std::vector<Store> all = [] {
        const std::string rules =
            R"({"addTrailingPunctuation": true, "capitalizeSentences": true, "newlineCommands": false, "preserveTokens": true, "smartQuotes": false)";
        const auto body = [](const Action& a) { return a.body; };
        const auto from = [](const VocabularyEntry& e) { return e.from; };
        const auto phrase = [](const SpokenShortcut& s) { return firstPhrase(s.phrases); };
        const auto id = [](const FormattingProfile& p) { return p.id; };
        return std::vector<Store>{
            {"transcripts.json",
             [](const std::string& name) {
                 return R"({"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "text": ")" + name +
                        R"(", "timestamp": "2024-01-01T00:00:00Z", "duration": 1})";
             },
             R"({"id": "00000000-0000-4000-8000-000000000001", "text": "lost", "timestamp": "2024-01-01T00:00:00Z", "duration": 1e999})",
             [](const StoreRun& run) {
                 TranscriptStore store(nullptr, clockAt(now));
                 auto held = names(store.entries(), [](const TranscriptStore::Entry& e) { return e.text; });
                 run.beforeChange();
                 if (run.change) store.record("changed", 1);
                 return held;
             },
             {},
             {},
             TranscriptStore::maxFileBytes},
            ruleList<ActionRegistry>(
                "actions.json", [](const std::string& name) { return R"({"phrases": ["a"], "type": "shell", "body": ")" + name + "\"}"; },
                R"({"phrases": ["b"], "type": "python", "body": "lost"})", &ActionRegistry::actions, body),
            ruleList<Vocabulary>(
                "vocabulary.json", [](const std::string& name) { return R"({"from": ")" + name + R"(", "to": "K"})"; },
                R"({"from": "lost", "to": 3})", &Vocabulary::entries, from),
            ruleList<SpokenShortcuts>(
                "shortcuts.json", [](const std::string& name) { return R"({"phrases": [")" + name + R"(", "b"], "keycode": 1})"; },
                R"({"phrases": ["lost"], "keycode": 70000})", &SpokenShortcuts::shortcuts, phrase),
            {"formatting.json",
             [rules](const std::string& name) {
                 return R"({"id": ")" + name + R"(", "name": "n", "symbol": "s", "bundleIds": ["a", "b"], "rules": )" + rules +
                        R"(, "stripFillers": true}})";
             },
             R"({"id": "lost", "name": "n", "symbol": "s", "bundleIds": [], "rules": )" + rules + "}}",
             [id](const StoreRun& run) {
                 FormattingRules store(nullptr, clockAt(now));
                 auto held = names(store.profiles(), id);
                 run.beforeChange();
                 if (run.change) store.save();
                 return held;
             },
             names(FormattingRules::defaults(), id),
             {"default"},
             FormattingRules::maxFileBytes},
            // A setting not in the tagged form; a readable one keeps its exact type and value.
            {"defaults.json",
             [](const std::string& name) { return "\"" + name + R"(": {"integer": 9007199254740993})"; },
             R"("lost": true)",
             [](const StoreRun& run) {
                 platform::desktop::JsonFileUserDefaults defaults(platform::sys::dataHome() / "Velto/defaults.json",
                                                                  [] { return std::int64_t{1700000005}; });
                 std::vector<std::string> held;
                 for (const auto& [key, value] : defaults.snapshot())
                     held.push_back(value == platform::desktop::UserDefaultsValue::integer(9007199254740993) ? key : key + " changed");
                 run.beforeChange();
                 if (run.change) defaults.setBool("changed", true);
                 return held;
             },
             {},
             {},
             platform::desktop::JsonFileUserDefaults::maxFileBytes,
             true},
        };
    }();
    return all;
}

const std::string byteOrderMark = "\xEF\xBB\xBF";
const std::string copyName = ".corrupt-1700000005";

// What the path holds, as far as a write over it would change it.
std::string fingerprint(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return "nothing";
    std::error_code error;
    const auto target = S_ISLNK(status.st_mode) ? fs::read_symlink(path, error).string() : std::string();
    return std::to_string(status.st_mode) + " " + std::to_string(status.st_ino) + " " + std::to_string(status.st_size) + " " +
           std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) + " " + target;
}

// The permission bits of the file at the path, following a link.
mode_t permissions(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The entry with each of the brackets, braces and quotes that make its punctuation missing, or one
// more of them, at its start, in its middle and at its end; described.
std::vector<std::pair<std::string, std::string>> punctuationFaults(const std::string& entry) {
    std::vector<std::pair<std::string, std::string>> faults;
    std::size_t middleLine = 0;
    for (std::size_t at = 0, line = 0, lines = std::count(entry.begin(), entry.end(), '\n') + 1; at < entry.size(); ++at)
        if (entry[at] == '\n' && ++line == lines / 2) middleLine = entry.find_first_not_of(' ', at + 1);
    for (const char c : std::string("[]{}\"")) {
        std::vector<std::size_t> found;
        for (std::size_t at = 0; at < entry.size(); ++at)
            if (entry[at] == c) found.push_back(at);
        std::vector<std::pair<const char*, std::size_t>> missing;
        if (!found.empty()) missing.push_back({"start", found.front()});
        if (found.size() >= 2) missing.push_back({"end", found.back()});
        if (found.size() >= 3) missing.push_back({"middle", found[found.size() / 2]});
        for (const auto& [where, at] : missing)
            faults.push_back({std::string("missing ") + c + " at the " + where, entry.substr(0, at) + entry.substr(at + 1)});
        for (const auto& [where, at] : {std::pair<const char*, std::size_t>{"start", 0}, {"middle", middleLine}, {"end", entry.size()}})
            faults.push_back({std::string("extra ") + c + " at the " + where, entry.substr(0, at) + c + entry.substr(at)});
    }
    return faults;
}

}  // namespace

TEST(Stores, AnEntryThatCannotBeReadCostsOnlyItselfAndACopyOfTheFileIsKept) {
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        // A bad entry first, or a good one and then an end cut off mid-write; each with a
        // byte-order mark, too.
        const std::string badFirst = store.file({store.bad, store.good("kept")});
        const std::string cut = store.file({store.good("kept"), store.bad.substr(0, 20)}, false);
        for (const std::string& file : {badFirst, cut, byteOrderMark + badFirst, byteOrderMark + cut}) {
            SCOPED_TRACE(file);
            DataHome home{DataHome::InMemory{}};
            home.write(store.fileName, file);
            testsupport::CapturingLog log;

            EXPECT_EQ(store.load(false), store.expected({"kept"}));
            EXPECT_EQ(home.read(store.fileName + copyName), file);
            EXPECT_TRUE(log.contains(store.fileName + " holds 1 entry that cannot be decoded"));
            // The kept entries were written over the original at once, so they survive a restart
            // that records nothing.
            home.remove(store.fileName + copyName);
            EXPECT_EQ(store.load(false), store.expected({"kept"}));
            EXPECT_EQ(home.files(), std::set<std::string>{store.fileName});
        }
    }
}

TEST(Stores, EveryByteOrderMarkAtTheStartIsDropped) {
    for (const auto& store : stores()) {
        for (const std::string& marks : {byteOrderMark, byteOrderMark + byteOrderMark, byteOrderMark + byteOrderMark + byteOrderMark}) {
            SCOPED_TRACE(store.fileName + " with " + std::to_string(marks.size() / 3) + " marks");
            DataHome home{DataHome::InMemory{}};
            home.write(store.fileName, marks + store.file({store.good("kept")}));
            testsupport::CapturingLog log;
            EXPECT_EQ(store.load(false), store.expected({"kept"}));
            EXPECT_EQ(home.files(), std::set<std::string>{store.fileName});
            EXPECT_EQ(log.messages(), std::vector<std::string>{});
        }
    }
}

TEST(Stores, ANewFileIsReadableByItsOwnerAloneAndASaveKeepsTheModeItsOwnerSet) {
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        DataHome home{DataHome::InMemory{}};
        const fs::path file = home.file(store.fileName);
        store.load(true);
        EXPECT_EQ(permissions(file), 0600u);
        for (const mode_t mode : {0640, 0604, 0400}) {
            fs::permissions(file, static_cast<fs::perms>(mode));
            store.load(true);
            EXPECT_EQ(permissions(file), mode);
        }
        // A damaged file: the copy is that very file, and the good entries written back keep its mode.
        home.write(store.fileName, store.file({store.bad, store.good("kept")}));
        fs::permissions(file, static_cast<fs::perms>(0640));
        EXPECT_EQ(store.load(false), store.expected({"kept"}));
        EXPECT_EQ(permissions(file), 0640u);
        EXPECT_EQ(permissions(home.file(store.fileName + copyName)), 0640u);
        // Whoever put a file there while the store ran could read what replaces it: its mode is not taken.
        if (::geteuid() == 0) {
            store.load(StoreRun([&] {
                home.write(store.fileName, "planted");
                fs::permissions(file, fs::perms(0666));
                ASSERT_EQ(::chown(file.c_str(), 65534, static_cast<gid_t>(-1)), 0);
            }));
            EXPECT_EQ(permissions(file), 0600u);
        }
    }
}

TEST(Stores, AFileOfOnlyBadEntriesIsCopiedWholeAndReplaced) {
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        DataHome home{DataHome::InMemory{}};
        const std::string file = store.file({store.bad});
        home.write(store.fileName, file);
        EXPECT_EQ(store.load(false), store.builtIn);
        EXPECT_EQ(home.read(store.fileName + copyName), file);
        EXPECT_NE(home.read(store.fileName), file);
    }
}

TEST(Stores, APunctuationFaultCostsOnlyTheEntryItLiesIn) {
    // Named so that the settings, which come back sorted by name, keep the order.
    const std::vector<std::string> named{"e1", "e2", "e3"};
    const char* const places[] = {"first", "middle", "last"};
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        std::vector<std::string> entries;
        for (const auto& name : named) entries.push_back(store.pretty(store.good(name)));
        for (std::size_t damaged = 0; damaged < entries.size(); ++damaged) {
            auto others = named;
            others.erase(others.begin() + damaged);
            for (const auto& [fault, entry] : punctuationFaults(entries[damaged])) {
                auto withFault = entries;
                withFault[damaged] = entry;
                const std::string file = store.file(withFault);
                SCOPED_TRACE(fault + " of the " + places[damaged] + " entry:\n" + file);
                DataHome home{DataHome::InMemory{}};
                home.write(store.fileName, file);
                // The damaged entry itself may survive, so it is left out.
                auto kept = store.load(false);
                std::erase_if(kept, [&](const std::string& name) { return name.starts_with(named[damaged]); });
                EXPECT_EQ(kept, store.expected(others));
                EXPECT_EQ(home.read(store.fileName + copyName), file);
            }
        }
    }
}

TEST(Stores, AnEntryNestedDeeperThanAnyRealOneCostsOnlyItself) {
    constexpr std::size_t depth = 50000;
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        for (const bool closed : {true, false}) {
            const std::string nest = std::string(depth, '[') + (closed ? std::string(depth, ']') : std::string());
            const std::string nested = store.members ? "\"deep\": " + nest : "{\"deep\": " + nest + "}";
            DataHome home{DataHome::InMemory{}};
            home.write(store.fileName, store.file({store.good("first"), nested, store.good("last")}));
            EXPECT_EQ(store.load(false), store.expected({"first", "last"}));
        }
    }
}

TEST(Stores, AFileThatCannotBeReadOrIsRefusedIsLeftAloneAndNothingIsWrittenOverIt) {
    struct Refused {
        std::string what;
        std::function<void(const fs::path& file, const Store& store)> make;
        std::function<std::string(const Store& store)> reason;
    };
    std::vector<Refused> refused{
        // The open fails, for root too.
        {"a link to itself", [](const fs::path& file, const Store&) { fs::create_symlink(file.filename(), file); },
         [](const Store&) { return "Too many levels of symbolic links"; }},
        {"a folder", [](const fs::path& file, const Store&) { fs::create_directory(file); },
         [](const Store&) { return "it is a folder, not a regular file"; }},
        // Opening it to read would wait for a writer.
        {"a FIFO", [](const fs::path& file, const Store&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         [](const Store&) { return "it is a FIFO, not a regular file"; }},
        {"a link to an endless device", [](const fs::path& file, const Store&) { fs::create_symlink("/dev/zero", file); },
         [](const Store&) { return "it is a character device, not a regular file"; }},
        {"a file one byte above the limit",
         [](const fs::path& file, const Store& store) {
             std::ofstream(file) << store.file({store.good("kept")});
             fs::resize_file(file, store.maxBytes + 1);
         },
         [](const Store& store) {
             return std::to_string(store.maxBytes + 1) + " bytes, above the limit of " + std::to_string(store.maxBytes) + " for this file";
         }},
    };
    if (::geteuid() == 0) {
        refused.push_back({"a file of another account",
                           [](const fs::path& file, const Store& store) {
                               std::ofstream(file) << store.file({store.good("kept")});
                               ASSERT_EQ(::chown(file.c_str(), 65534, static_cast<gid_t>(-1)), 0);
                           },
                           [](const Store&) {
                               return "it belongs to another account, uid 65534, which could have put it there; remove it, or replace it "
                                      "with a copy of your own";
                           }});
    } else {
        refused.push_back({"a file its user may not read",
                           [](const fs::path& file, const Store& store) {
                               std::ofstream(file) << store.file({store.good("kept")});
                               fs::permissions(file, fs::perms::none);
                           },
                           [](const Store&) { return "Permission denied"; }});
    }
    for (const auto& store : stores()) {
        for (const auto& [what, make, reason] : refused) {
            SCOPED_TRACE(store.fileName + ": " + what);
            DataHome home{DataHome::InMemory{}};
            const fs::path file = home.file(store.fileName);
            fs::create_directories(file.parent_path());
            make(file, store);
            const std::string before = fingerprint(file);
            testsupport::CapturingLog log;

            EXPECT_EQ(store.load(true), store.builtIn);
            EXPECT_EQ(fingerprint(file), before);
            EXPECT_EQ(home.files(), std::set<std::string>{store.fileName});
            // Said once, with the path and the reason.
            const auto messages = log.messages();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], "Cannot read " + file.string() + " (" + reason(store) +
                                       "); it is left as it is, and nothing is written to it until the next start");
        }
    }
    // A file of just the largest size is read.
    const Store& settings = stores().back();
    DataHome home{DataHome::InMemory{}};
    const std::string file = settings.file({settings.good("kept")});
    home.write(settings.fileName, file + std::string(settings.maxBytes - file.size(), ' '));
    EXPECT_EQ(settings.load(false), settings.expected({"kept"}));
}

TEST(Stores, ACopyOfADamagedFileNeverReplacesAnEarlierOne) {
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        DataHome home{DataHome::InMemory{}};
        home.write(store.fileName + copyName, "an earlier copy");
        fs::create_directories(home.file(store.fileName + copyName + "-2"));
        // Two repairs within one second.
        const std::string first = store.file({store.bad, store.good("kept")});
        const std::string second = store.file({store.good("kept"), store.bad});
        for (const auto& file : {first, second}) {
            home.write(store.fileName, file);
            EXPECT_EQ(store.load(false), store.expected({"kept"}));
        }
        EXPECT_EQ(home.read(store.fileName + copyName), "an earlier copy");
        EXPECT_EQ(home.read(store.fileName + copyName + "-3"), first);
        EXPECT_EQ(home.read(store.fileName + copyName + "-4"), second);
    }
}

TEST(Stores, WhenNoCopyOfADamagedFileCanBeKeptItIsLeftAloneAndNothingIsWrittenOverIt) {
    // The store's path is so long that the copy's name passes the longest path a call takes, while
    // the name of the temporary file a save writes first does not.
    const std::size_t length = PATH_MAX - copyName.size();
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        for (const auto& [file, held] : {std::pair{store.file({store.bad, store.good("kept")}), store.expected({"kept"})},
                                         std::pair{store.file({store.bad}), store.builtIn}}) {
            SCOPED_TRACE(file);
            DataHome home(store.fileName, length);
            home.write(store.fileName, file);
            testsupport::CapturingLog log;
            EXPECT_EQ(store.load(true), held);
            EXPECT_EQ(home.read(store.fileName), file);
            EXPECT_EQ(home.files(), std::set<std::string>{store.fileName});
            EXPECT_TRUE(log.contains("no copy of it can be kept (File name too long); it is left as it is, and nothing is written"));
            // A store saves there when nothing stops it.
            home.remove(store.fileName);
            store.load(true);
            EXPECT_TRUE(home.exists(store.fileName));
        }
    }
}

namespace {

// A folder on another file system than the data home (in memory), where no hard link from the data
// home can reach.
class Elsewhere : public testsupport::TemporaryDirectory {
public:
    Elsewhere() : TemporaryDirectory("ravik-test", memory) {}
    // Why there can be none on this machine; empty when there can. Makes the data home's folder.
    static std::string unavailable(const DataHome& home) {
        fs::create_directories(home.file("").parent_path());
        struct stat folder {};
        struct stat elsewhere {};
        if (::stat(memory, &elsewhere) != 0 || ::access(memory, W_OK) != 0)
            return std::string("no ") + memory + " to hold a file on another file system";
        if (::stat(home.file("").parent_path().c_str(), &folder) != 0 || folder.st_dev == elsewhere.st_dev)
            return std::string("the temporary folder is on the file system of ") + memory;
        return {};
    }

private:
    static constexpr const char* memory = "/dev/shm";
};

}  // namespace

TEST(Stores, WhereNoHardLinkCanBeMadeADamagedFileIsCopiedAndRepaired) {
    // The store's name is a link to a file on another file system, where its folder cannot link it.
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        const std::string file = store.file({store.bad, store.good("kept")});
        // What a store whose file needs no repair holds after the same run and a restart.
        std::vector<std::string> restarted;
        {
            DataHome home{DataHome::InMemory{}};
            home.write(store.fileName, store.file({store.good("kept")}));
            store.load(true);
            restarted = store.load(false);
        }
        DataHome home;
        if (const auto why = Elsewhere::unavailable(home); !why.empty()) GTEST_SKIP() << why;
        Elsewhere target;
        const fs::path damaged = target.write(store.fileName, file);
        fs::permissions(damaged, static_cast<fs::perms>(0640));
        fs::create_symlink(damaged, home.file(store.fileName));
        testsupport::CapturingLog log;

        // A change in the run is kept, and the file needs no repair at the next start.
        EXPECT_EQ(store.load(true), store.expected({"kept"}));
        const fs::path copy = home.file(store.fileName + copyName);
        EXPECT_EQ(testsupport::readText(copy), file);
        EXPECT_EQ(permissions(copy), 0640u);
        EXPECT_TRUE(log.contains("; kept a copy of it as " + copy.string() +
                                 " (its bytes copied, since no hard link can be made: Invalid cross-device link)"));
        EXPECT_EQ(store.load(false), restarted);
        EXPECT_EQ(home.files(), (std::set<std::string>{store.fileName, store.fileName + copyName}));
    }
}

TEST(Stores, AStoreThatIsALinkIsSavedWhereTheLinkLeadsAndTheLinkKept) {
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        const std::string file = store.file({store.good("kept")});
        // What a store that is a regular file holds after the same run and a restart.
        std::vector<std::string> restarted;
        {
            DataHome home{DataHome::InMemory{}};
            home.write(store.fileName, file);
            store.load(true);
            restarted = store.load(false);
        }
        for (const bool relative : {false, true}) {
            SCOPED_TRACE(relative ? "a relative link" : "an absolute link");
            DataHome home{DataHome::InMemory{}};
            const fs::path link = home.file(store.fileName);
            const fs::path target = home.file("elsewhere/" + store.fileName);
            home.write("elsewhere/" + store.fileName, file);
            fs::permissions(target, static_cast<fs::perms>(0640));
            fs::create_symlink(relative ? fs::path("elsewhere") / store.fileName : target, link);

            store.load(true);
            EXPECT_TRUE(fs::is_symlink(link));
            EXPECT_NE(testsupport::readText(target), file);  // written as the application lays it out
            EXPECT_EQ(permissions(target), 0640u);
            EXPECT_EQ(store.load(false), restarted);
            EXPECT_EQ(home.files(), (std::set<std::string>{store.fileName, "elsewhere"}));
        }
        // A link into a folder that is not there (a disk not mounted) makes no folder and no file.
        DataHome home{DataHome::InMemory{}};
        fs::create_directories(home.file(store.fileName).parent_path());
        fs::create_symlink(home.file("unmounted/" + store.fileName), home.file(store.fileName));
        testsupport::CapturingLog log;
        store.load(true);
        EXPECT_EQ(home.files(), std::set<std::string>{store.fileName});
        EXPECT_TRUE(log.contains("Could not write through the link \"" + home.file(store.fileName).string() + "\" to"));
    }
}

namespace {

// A store loaded afresh, written through its own API with one long text: in its first item (a
// rule list), as a setting, or as the newest dictation.
class LongTextStore {
public:
    virtual ~LongTextStore() = default;
    // Whether the store took the text.
    virtual bool set(const std::string& text) = 0;
    // What it holds, each item with every field the text may be in.
    virtual std::vector<std::string> held() const = 0;
};

struct LongText {
    std::string fileName;
    std::uintmax_t maxBytes;
    std::function<std::unique_ptr<LongTextStore>()> load;
};

template <typename Items, typename Describe>
std::vector<std::string> described(const Items& items, Describe describe) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(describe(item));
    return result;
}

// A rule list whose first item takes the text through update.
template <typename StoreType, typename Item>
class FirstItem : public LongTextStore {
public:
    using Items = const std::vector<Item>& (StoreType::*)() const;
    using Place = void (*)(Item&, const std::string&);
    using Describe = std::string (*)(const Item&);
    FirstItem(Items items, Place place, Describe describe) : items_(items), place_(place), describe_(describe) {}

    bool set(const std::string& text) override {
        auto first = (store_.*items_)().front();
        place_(first, text);
        return store_.update(first);
    }
    std::vector<std::string> held() const override { return described((store_.*items_)(), describe_); }

private:
    static StoreType make() {
        if constexpr (std::is_same_v<StoreType, FormattingRules>)
            return FormattingRules(nullptr, clockAt(now));
        else
            return StoreType(clockAt(now));
    }

    StoreType store_ = make();
    Items items_;
    Place place_;
    Describe describe_;
};

template <typename StoreType, typename Item>
LongText firstItem(std::string fileName, typename FirstItem<StoreType, Item>::Items items, typename FirstItem<StoreType, Item>::Place place,
                   typename FirstItem<StoreType, Item>::Describe describe) {
    return {std::move(fileName), StoreType::maxFileBytes,
            [=] { return std::unique_ptr<LongTextStore>(new FirstItem<StoreType, Item>(items, place, describe)); }};
}

class History : public LongTextStore {
public:
    bool set(const std::string& text) override {
        store_.record(text, 1);
        return store_.entries().front().text == text;
    }
    std::vector<std::string> held() const override {
        return described(store_.entries(), [](const TranscriptStore::Entry& e) { return e.text; });
    }

private:
    TranscriptStore store_{nullptr, clockAt(now)};
};

// The settings, kept in the data home's folder here; the text is one setting's.
class Settings : public LongTextStore {
public:
    Settings() {
        QObject::connect(&defaults_, &platform::desktop::UserDefaults::valueChanged, [this] { ++signals_; });
    }
    bool set(const std::string& text) override {
        const int before = signals_;
        defaults_.setString("long", text);
        const bool taken = defaults_.string("long") == text;
        EXPECT_EQ(signals_ - before, taken ? 1 : 0);
        return taken;
    }
    std::vector<std::string> held() const override {
        return described(defaults_.snapshot(), [](const auto& setting) {
            const std::string* text = setting.second.asString();
            return setting.first + "=" + (text ? *text : "(not text)");
        });
    }

private:
    platform::desktop::JsonFileUserDefaults defaults_{platform::sys::dataHome() / "Velto/defaults.json"};
    int signals_ = 0;
};

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) text += part + "|";
    return text;
}

const std::vector<LongText>& longTexts() {
    static const std::vector<LongText> all{
        {"transcripts.json", TranscriptStore::maxFileBytes, [] { return std::unique_ptr<LongTextStore>(new History); }},
        firstItem<ActionRegistry, Action>(
            "actions.json", &ActionRegistry::actions, [](Action& a, const std::string& text) { a.body = text; },
            [](const Action& a) { return a.id.string() + joined(a.phrases) + a.body; }),
        firstItem<Vocabulary, VocabularyEntry>(
            "vocabulary.json", &Vocabulary::entries, [](VocabularyEntry& e, const std::string& text) { e.to = text; },
            [](const VocabularyEntry& e) { return e.id.string() + e.from + "|" + e.to; }),
        firstItem<SpokenShortcuts, SpokenShortcut>(
            "shortcuts.json", &SpokenShortcuts::shortcuts, [](SpokenShortcut& s, const std::string& text) { s.phrases = {text}; },
            [](const SpokenShortcut& s) { return s.id.string() + joined(s.phrases); }),
        firstItem<FormattingRules, FormattingProfile>(
            "formatting.json", &FormattingRules::profiles, [](FormattingProfile& p, const std::string& text) { p.bundleIds = {text}; },
            [](const FormattingProfile& p) { return p.id + "|" + joined(p.bundleIds); }),
        {"defaults.json", platform::desktop::JsonFileUserDefaults::maxFileBytes,
         [] { return std::unique_ptr<LongTextStore>(new Settings); }},
    };
    return all;
}

}  // namespace

TEST(Stores, NoSaveWritesAFileLargerThanIsReadBackAndAFreshLoadHoldsTheLastOneTaken) {
    for (const auto& row : longTexts()) {
        SCOPED_TRACE(row.fileName);
        DataHome home{DataHome::InMemory{}};
        const auto size = [&] { return fs::file_size(home.file(row.fileName)); };
        auto store = row.load();
        ASSERT_TRUE(store->set(std::string(1000, 'a')));

        // Just the largest file: taken, and read back whole. The history drops the older entry
        // to make room for the new one.
        testsupport::CapturingLog log;
        const std::string largest(1000 + std::size_t(row.maxBytes - size()), 'b');
        EXPECT_TRUE(store->set(largest));
        EXPECT_EQ(size(), row.maxBytes);
        const auto held = store->held();
        EXPECT_EQ(row.load()->held(), held);
        if (row.fileName == "transcripts.json") {
            EXPECT_EQ(held, std::vector<std::string>{largest});
            EXPECT_TRUE(log.contains("the 1 oldest of its 2 entries are dropped"));
        } else {
            EXPECT_EQ(log.messages(), std::vector<std::string>{});
        }

        // One byte more: refused, the store and its file as they were, and said.
        const std::string before = home.read(row.fileName);
        EXPECT_FALSE(store->set(largest + "b"));
        EXPECT_EQ(store->held(), held);
        EXPECT_EQ(home.read(row.fileName), before);  // so a fresh load holds `held`, as above
        EXPECT_TRUE(log.contains(row.fileName == "transcripts.json"
                                     ? "would take 16777217 bytes in transcripts.json, above its limit of 16777216; it is not kept in the history"
                                     : "would take " + std::to_string(row.maxBytes + 1) + " bytes, above the limit of " +
                                           std::to_string(row.maxBytes) + " at which it is read; the file is left as it was"));
    }
}

// Entries with only the fields a person writes by hand, which the application writes out whole: a
// file well under its limit whose entries would be written larger than it. A damaged one is left as
// it is, not copied at every start to be repaired in vain. (A removal from such a list is refused as
// an addition is: the panes' and the settings' tests.)
TEST(Stores, ADamagedFileWhoseEntriesWouldBeWrittenOutLargerThanItsLimitIsLeftAsItIs) {
    std::string entries, settings;
    for (int i = 0; i < 60000; ++i) entries += std::string(i ? "," : "") + R"({"from":"p)" + std::to_string(i) + R"(","to":"q"})";
    for (int i = 0; i < 36000; ++i) settings += std::string(i ? "," : "") + R"("k)" + std::to_string(i) + R"(":{"bool":true})";
    DataHome home{DataHome::InMemory{}};
    home.write("vocabulary.json", "[" + entries + R"(,{"from":5}])");
    home.write("defaults.json", "{" + settings + R"(,"bad":1})");
    testsupport::CapturingLog log;
    EXPECT_EQ(Vocabulary(clockAt(now)).entries().size(), 60000u);
    const platform::desktop::JsonFileUserDefaults defaults(platform::sys::dataHome() / "Velto/defaults.json",
                                                           [] { return std::int64_t{1700000005}; });
    EXPECT_EQ(defaults.snapshot().size(), 36000u);
    EXPECT_EQ(home.files(), (std::set<std::string>{"vocabulary.json", "defaults.json"}));
    EXPECT_EQ(home.read("vocabulary.json"), "[" + entries + R"(,{"from":5}])");
    EXPECT_TRUE(log.contains("kept the other 60000, which would be larger than 8388608 bytes written back; it is left as it is"));
    EXPECT_TRUE(log.contains("kept the other 36000, which would be larger than 1048576 bytes written back; it is left as it is"));
}

// A child process repairs a damaged store and is killed at a random moment; afterwards a complete
// store stands at the store's name, and every copy beside it holds the damaged file whole.
// RAVIK_STORE_KILLS sets the count (each store in turn).
TEST(Stores, ARepairKilledAtAnyMomentLeavesACompleteStore) {
    const char* count = std::getenv("RAVIK_STORE_KILLS");
    const int kills = count ? std::atoi(count) : 24;
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    struct Child {
        bool done = false;
        std::chrono::nanoseconds repairTime{0};
    };
    // Repairs the store in a child, killed `delay` after it starts unless that is negative.
    const auto repair = [](const Store& store, std::chrono::nanoseconds delay) {
        int channel[2];
        EXPECT_EQ(::pipe2(channel, O_CLOEXEC), 0);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            store.load(false);
            [[maybe_unused]] auto written = ::write(channel[1], "d", 1);
            ::_exit(0);
        }
        ::close(channel[1]);
        if (delay.count() >= 0) {
            // Not a sleep: the moment matters, to well below a millisecond.
            while (std::chrono::steady_clock::now() < start + delay) {
            }
            ::kill(pid, SIGKILL);
        }
        Child child;
        char signal = 0;
        child.done = ::read(channel[0], &signal, 1) == 1;
        child.repairTime = std::chrono::steady_clock::now() - start;
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(channel[0]);
        return child;
    };

    // Named so that the settings, which come back sorted by name, keep the order.
    std::vector<std::string> kept;
    for (int i = 10; i < 30; ++i) kept.push_back("e" + std::to_string(i));
    const auto damaged = [&](const Store& store) {
        std::vector<std::string> entries;
        for (const auto& name : kept) entries.push_back(store.pretty(store.good(name)));
        entries.insert(entries.begin() + 10, store.bad);
        return store.file(entries);
    };

    // How long a whole repair takes, once for each store; the kills fall within that.
    std::chrono::nanoseconds longest{0};
    for (const auto& store : stores()) {
        DataHome home{DataHome::InMemory{}};
        home.write(store.fileName, damaged(store));
        const Child child = repair(store, std::chrono::nanoseconds(-1));
        ASSERT_TRUE(child.done) << store.fileName;
        longest = std::max(longest, child.repairTime);
    }

    int during = 0;
    for (int k = 0; k < kills; ++k) {
        const Store& store = stores()[static_cast<std::size_t>(k) % stores().size()];
        SCOPED_TRACE(store.fileName + ", kill " + std::to_string(k));
        DataHome home{DataHome::InMemory{}};
        const std::string file = damaged(store);
        home.write(store.fileName, file);
        const Child child = repair(store, std::chrono::nanoseconds(std::uniform_int_distribution<std::int64_t>(0, longest.count())(random)));
        if (!child.done) ++during;

        ASSERT_TRUE(fs::is_regular_file(home.file(store.fileName)));
        for (const auto& name : home.files()) {
            if (name.starts_with(store.fileName + ".corrupt-")) {
                EXPECT_EQ(home.read(name), file) << name;
            }
        }
        EXPECT_EQ(store.load(false), store.expected(kept));
    }
    RecordProperty("killedDuringTheRepair", during);
    if (count) std::printf("%d kills, %d before the repair was done; the longest repair took %.1f ms\n", kills, during, longest.count() / 1e6);
}

namespace {

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// The user's own private group and a group with another member, as the group database would tell.
constexpr gid_t privateGroup = 4000, sharedGroup = 4001;
testsupport::AccountDatabase twoGroups(gid_t own = privateGroup) {
    return {{{"me", ::geteuid(), own}}, {{own, {"me", {}}}, {sharedGroup, {"staff", {"me", "alice"}}}}};
}

// The permission bits at the path itself, a link's own when it is one.
mode_t ownMode(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

}  // namespace

TEST(Stores, TheFoldersTheyMakeAreTheUsersAloneWhateverTheUmaskAndOnesThereKeepTheirModes) {
    // Where every user has a group of their own: the folder made by hand is the user's alone.
    const auto groups = twoGroups(::getegid());
    const platform::sys::Accounts::Replacement replaced(groups);
    for (const mode_t mask : {000, 002, 022, 077}) {
        SCOPED_TRACE("umask " + octal(mask));
        testsupport::TemporaryDirectory home;
        fs::create_directory(home / "made by hand");
        fs::permissions(home / "made by hand", static_cast<fs::perms>(0775));
        testsupport::ScopedEnvironment environment;
        environment.set("XDG_DATA_HOME", (home / ".local/share").string()).set("XDG_CONFIG_HOME", (home / "made by hand/.config").string());
        {
            testsupport::ScopedUmask umask(mask);
            for (const auto& store : stores()) store.load(true);
            platform::desktop::JsonFileUserDefaults settings;  // at its own path, in the config home
            settings.setBool("changed", true);
        }
        for (const char* folder : {".local", ".local/share", ".local/share/Velto", "made by hand/.config", "made by hand/.config/Velto"})
            EXPECT_EQ(octal(ownMode(home / folder)), "0700") << folder;
        EXPECT_EQ(octal(ownMode(home / "made by hand")), "0775");
        for (const auto& store : stores())
            EXPECT_EQ(octal(ownMode(home / ".local/share/Velto" / store.fileName)), "0600") << store.fileName;
    }
}

namespace {

// An account that is neither this process's user nor root: only root can give a link or a folder
// to it (lchown), so the links "it planted" are made by root here.
constexpr uid_t otherAccount = 65534;

void giveAway(const fs::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), otherAccount, static_cast<gid_t>(-1)), 0) << path << ": " << std::strerror(errno);
}

// A folder with exactly these permission bits.
void folder(const fs::path& path, mode_t mode) {
    fs::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A folder whose group can write, as a umask of 002 makes them.
void groupFolder(const fs::path& path, gid_t group) {
    folder(path, 0775);
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0) << path << ": " << std::strerror(errno);
}

std::string linkRefused(const fs::path& link) { return "Refused to follow the link \"" + link.string() + "\""; }

// What planted links come to: the file they lead to last; the start of the refusal logged, when
// they are refused; and when the user's data folder was found open, the start of the line saying
// it was made private.
struct Outcome {
    fs::path victim;
    std::string refusal;
    std::string madePrivate;
};

// Links planted at a store's name, or on the way to it. make builds them in the data home `root`
// for the store file `name` (its folder, "Velto", is there).
struct Planted {
    std::string what;
    bool needsRoot;  // it gives things to another account or group, which only root may do
    using Make = std::function<Outcome(const fs::path& root, const fs::path& name)>;
    Make make;
};

// The user's link at the store's name, in the data folder with these permission bits and group.
Planted::Make linkInDataFolder(mode_t mode, std::optional<gid_t> group = std::nullopt) {
    return [=](const fs::path& root, const fs::path& name) {
        if (group) groupFolder(name.parent_path(), *group);
        folder(name.parent_path(), mode);
        fs::create_symlink(root / "victim/file", name);
        const bool open = (mode & S_IWOTH) != 0 || ((mode & S_IWGRP) != 0 && group != privateGroup);
        return Outcome{root / "victim/file", "", open ? "Made \"" + name.parent_path().string() + "\" private (mode 0700)" : ""};
    };
}

// The user's link at the store's name leads to the user's link in `folder`, which leads on.
Outcome chainThrough(const fs::path& root, const fs::path& name, const fs::path& folder, bool refused) {
    fs::create_symlink("../" + folder.filename().string() + "/step", name);
    fs::create_symlink(root / "victim/file", folder / "step");
    return {root / "victim/file", refused ? linkRefused(folder / "step") : "", ""};
}

const std::vector<Planted>& plantedLinks() {
    static const std::vector<Planted> all{
        {"another account's link", true,
         [](const fs::path& root, const fs::path& name) {
             fs::create_symlink(root / "victim/file", name);
             giveAway(name);
             return Outcome{root / "victim/file", linkRefused(name), ""};
         }},
        // The user's data folder itself is made private, as it was made, and used.
        {"the user's link in the data folder left open to others", false, linkInDataFolder(0777)},
        {"the user's link in a data folder everyone can write with the sticky bit, as a shared one", false,
         [](const fs::path& root, const fs::path& name) {
             auto outcome = linkInDataFolder(01777)(root, name);
             outcome.refusal = "Refused to use the folder \"" + name.parent_path().string() + "\": it (owned by uid " +
                               std::to_string(::geteuid()) + ", mode 1777) can be written by every account";
             outcome.madePrivate.clear();
             return outcome;
         }},
        {"the user's link in the data folder a group with others can write", true, linkInDataFolder(0770, sharedGroup)},
        {"the user's link in the data folder of its private group", true, linkInDataFolder(0770, privateGroup)},
        {"the user's link in another account's data folder", true,
         [](const fs::path& root, const fs::path& name) {
             folder(name.parent_path(), 0755);
             giveAway(name.parent_path());
             fs::create_symlink(root / "victim/file", name);
             return Outcome{root / "victim/file", "Refused to use the folder \"" + name.parent_path().string() + "\": it belongs to another account, uid 65534", ""};
         }},
        {"a chain through another account's link", true,
         [](const fs::path& root, const fs::path& name) {
             folder(root / "private", 0700);
             fs::create_symlink(root / "private/step", name);
             fs::create_symlink("../victim/file", root / "private/step");
             giveAway(root / "private/step");
             return Outcome{root / "victim/file", linkRefused(root / "private/step"), ""};
         }},
        {"a chain through the user's link in a folder others can write", false,
         [](const fs::path& root, const fs::path& name) {
             folder(root / "open", 0777);
             return chainThrough(root, name, root / "open", true);
         }},
        {"a chain through the user's link in a sticky folder everyone can write", false,
         [](const fs::path& root, const fs::path& name) {
             folder(root / "open", 01777);
             return chainThrough(root, name, root / "open", true);
         }},
        {"a chain through the user's link in a folder a group with others can write", true,
         [](const fs::path& root, const fs::path& name) {
             groupFolder(root / "shared", sharedGroup);
             auto outcome = chainThrough(root, name, root / "shared", true);
             outcome.refusal += ": it stands in \"" + (root / "shared").string() + "\" (owned by uid 0, mode 0775), which can be written by " +
                                "its group staff (gid 4001), whose members include alice, so another account could have put it there";
             return outcome;
         }},
        {"a chain through the user's link in a folder of its private group", true,
         [](const fs::path& root, const fs::path& name) {
             groupFolder(root / "mine", privateGroup);
             return chainThrough(root, name, root / "mine", false);
         }},
        {"a data folder that is another account's link", true,
         [](const fs::path& root, const fs::path& name) {
             fs::remove_all(name.parent_path());
             folder(root / "victim", 0700);
             fs::create_symlink(root / "victim", name.parent_path());
             giveAway(name.parent_path());
             return Outcome{root / "victim" / name.filename(), linkRefused(name.parent_path()), ""};
         }},
        {"the user's link in a private folder", false,
         [](const fs::path& root, const fs::path& name) {
             fs::create_symlink(root / "victim/file", name);
             return Outcome{root / "victim/file", "", ""};
         }},
        {"a chain of the user's links in private folders", false,
         [](const fs::path& root, const fs::path& name) {
             folder(root / "private", 0700);
             return chainThrough(root, name, root / "private", false);
         }},
    };
    return all;
}

// Each planted link for each store: planted before a start, with the file it leads to there (a
// read) or not yet there (a save that would make it); and planted while the store runs, before a
// change (a save). A link another account could have planted is never read or written through,
// nor is anything in another account's folder, and the log says why; the user's own links in
// folders only the user can write are followed as before, once the user's data folder is private.
void checkPlantedLinks(bool needsRoot) {
    const auto groups = twoGroups();
    const platform::sys::Accounts::Replacement replaced(groups);
    for (const auto& planted : plantedLinks()) {
        if (planted.needsRoot != needsRoot) continue;
        for (const auto& store : stores()) {
            for (const char* when : {"before a start, to a file", "before a start, to nothing", "while running"}) {
                SCOPED_TRACE(planted.what + ", " + when + ": " + store.fileName);
                DataHome home{DataHome::InMemory{}};
                const fs::path name = home.file(store.fileName);
                folder(home.root() / "Velto", 0700);
                folder(home.root() / "victim", 0700);
                const std::string victimText = store.file({store.good("victim")});
                const bool whileRunning = std::string(when) == "while running";
                Outcome outcome;
                std::string before;  // what the victim was once planted
                const auto plant = [&] {
                    fs::remove(name);
                    outcome = planted.make(home.root(), name);
                    if (std::string(when) != "before a start, to nothing") {
                        std::ofstream(outcome.victim, std::ios::binary) << victimText;
                        fs::permissions(outcome.victim, static_cast<fs::perms>(0600));
                    }
                    before = fingerprint(outcome.victim);
                };
                if (!whileRunning) plant();
                testsupport::CapturingLog log;

                const auto held = whileRunning ? store.load(StoreRun(plant)) : store.load(true);
                const fs::path& victim = outcome.victim;
                if (!outcome.refusal.empty()) {
                    if (!whileRunning) {
                        EXPECT_EQ(held, store.builtIn);
                    }
                    EXPECT_EQ(fingerprint(victim), before);
                    if (fs::exists(victim)) {
                        EXPECT_EQ(testsupport::readText(victim), victimText);
                    }
                    const std::string said = whileRunning
                                                 ? "Cannot save " + (store.members ? std::string("settings") : store.fileName) + ": "
                                                 : "Cannot read " + name.string() + " (";
                    EXPECT_TRUE(log.contains(said + outcome.refusal)) << ::testing::PrintToString(log.messages());
                } else {
                    if (std::string(when) == "before a start, to a file") {
                        EXPECT_EQ(held, store.expected({"victim"}));
                    }
                    EXPECT_NE(testsupport::readText(victim), victimText) << "the change is saved where the links lead";
                    EXPECT_TRUE(fs::is_symlink(name));
                    if (!outcome.madePrivate.empty()) {
                        EXPECT_TRUE(log.contains(outcome.madePrivate)) << ::testing::PrintToString(log.messages());
                        EXPECT_EQ(ownMode(name.parent_path()), 0700u);
                    }
                }
            }
        }
    }
}

}  // namespace

TEST(Stores, LinksThatAnotherAccountCouldHaveMadeAreNeitherReadNorWrittenThrough) {
    checkPlantedLinks(false);
}

TEST(Stores, LinksAndFoldersOfAnotherAccountAreNeitherReadNorWrittenThrough) {
    testsupport::TemporaryDirectory scratch;
    fs::create_symlink("nothing", scratch / "link");
    if (::lchown((scratch / "link").c_str(), otherAccount, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "only root can give a link to another account (lchown: " << std::strerror(errno) << "); run as root to check these";
    checkPlantedLinks(true);
}

// As in the attack on an open data home: another account put its own data folder, open to all, in
// the place of the user's, before a start or while the stores run. Nothing is read from it or
// written into it, and the log says why. A data folder of the user's that others can write is made
// private and used.
TEST(Stores, ADataFolderOfAnotherAccountIsNeitherReadNorWrittenAndAnOpenOneOfTheUsersIsMadePrivate) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another account";
    for (const auto& store : stores()) {
        for (const bool whileRunning : {false, true}) {
            SCOPED_TRACE(store.fileName + (whileRunning ? ", while running" : ", before a start"));
            DataHome home{DataHome::InMemory{}};
            const fs::path velto = home.root() / "Velto";
            std::string before;
            const auto plant = [&] {
                if (fs::exists(velto)) fs::rename(velto, home.root() / "Velto.aside");
                folder(velto, 0777);
                if (!whileRunning) {
                    home.write(store.fileName, store.file({store.good("theirs")}));
                    giveAway(home.file(store.fileName));
                }
                giveAway(velto);
                before = fingerprint(home.file(store.fileName));
            };
            if (!whileRunning) plant();
            testsupport::CapturingLog log;

            const auto held = whileRunning ? store.load(StoreRun(plant)) : store.load(true);
            if (!whileRunning) {
                EXPECT_EQ(held, store.builtIn);
            }
            EXPECT_EQ(fingerprint(home.file(store.fileName)), before);
            EXPECT_EQ(home.files(), whileRunning ? std::set<std::string>{} : std::set<std::string>{store.fileName});
            const std::string said = whileRunning ? "Cannot save " + (store.members ? std::string("settings") : store.fileName) + ": "
                                                  : "Cannot read " + home.file(store.fileName).string() + " (";
            EXPECT_TRUE(log.contains(said + "Refused to use the folder \"" + velto.string() +
                                     "\": it belongs to another account, uid 65534, which could have put it there"))
                << ::testing::PrintToString(log.messages());
        }
        SCOPED_TRACE(store.fileName + ", open");
        DataHome home{DataHome::InMemory{}};
        home.write(store.fileName, store.file({store.good("kept")}));
        folder(home.root() / "Velto", 0777);
        testsupport::CapturingLog log;
        EXPECT_EQ(store.load(true), store.expected({"kept"}));
        EXPECT_EQ(ownMode(home.root() / "Velto"), 0700u);
        EXPECT_TRUE(log.hasMessage("Made \"" + (home.root() / "Velto").string() +
                                   "\" private (mode 0700): it was 0777, which could be written by every account"))
            << ::testing::PrintToString(log.messages());
        EXPECT_NE(home.read(store.fileName), store.file({store.good("kept")})) << "the change is saved";
    }
}

// Where ~/.local and ~/.local/share are 0775 in the user's own group (a umask of 002 where every
// user has a group of their own), checking the folders on the way to a store asks the account and
// group databases: for the user's entry and the group's, once in a run, however many saves follow,
// and never for the whole database. So a save costs the same with 20,000 accounts and groups as
// with 10, the user's entries last, where a look-up reads every entry before them.
TEST(Stores, ASaveCostsTheSameWhateverTheSizeOfTheAccountDatabase) {
    for (const gid_t size : {10, 20000}) {
        SCOPED_TRACE(std::to_string(size) + " accounts and groups");
        std::vector<platform::sys::Accounts::Account> accounts;
        std::vector<testsupport::AccountDatabase::GroupEntry> groups;
        for (gid_t i = 1; i < size; ++i) {
            accounts.push_back({"user" + std::to_string(i), 100000 + i, 100000 + i});
            groups.push_back({100000 + i, {"user" + std::to_string(i), {}}});
        }
        accounts.push_back({"me", ::geteuid(), ::getegid()});
        groups.push_back({::getegid(), {"me", {}}});
        const testsupport::AccountDatabase database(std::move(accounts), std::move(groups));
        const platform::sys::Accounts::Replacement replaced(database);
        const DataHome data{DataHome::InMemory{}};
        const fs::path home = data.root();
        testsupport::ScopedEnvironment environment;
        environment.set("HOME", home.string()).unset("XDG_DATA_HOME").unset("XDG_CONFIG_HOME");
        groupFolder(home / ".local", ::getegid());
        groupFolder(home / ".local/share", ::getegid());

        Vocabulary vocabulary;  // saves the built-in entries
        const std::size_t lookUps = database.lookUps();
        auto entry = vocabulary.entries().front();
        for (int keystroke = 1; keystroke <= 20; ++keystroke) {
            entry.to = "API" + std::string(keystroke, '!');
            vocabulary.update(entry);
        }
        for (const auto& store : stores()) store.load(true);

        EXPECT_EQ(lookUps, 2u) << "the user's entry and its group's";
        EXPECT_EQ(database.lookUps(), lookUps);
        EXPECT_EQ(octal(ownMode(home / ".local")), "0775");
        EXPECT_EQ(octal(ownMode(home / ".local/share")), "0775");
        EXPECT_NE(testsupport::readText(home / ".local/share/Velto" / Vocabulary::fileName).find(entry.to), std::string::npos);
    }
}

// The damaged file is behind a link on another file system, so its copy is written out; the
// repair is killed while writing it (its largest file size passed). No file stands under a copy's
// name then, and the part written is swept once stale, while the next start repairs the file.
TEST(Stores, ACopyKilledWhileItIsWrittenLeavesNoFileUnderACopysName) {
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        std::vector<std::string> names, entries{store.bad};
        for (int i = 1000; i < 2000; ++i) {
            names.push_back("e" + std::to_string(i));
            entries.push_back(store.good(names.back()));
        }
        const std::string file = store.file(entries);
        DataHome home;
        if (const auto why = Elsewhere::unavailable(home); !why.empty()) GTEST_SKIP() << why;
        Elsewhere target;
        const fs::path damaged = target.write(store.fileName, file);
        fs::create_symlink(damaged, home.file(store.fileName));

        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit noCore{0, 0}, half{file.size() / 2, file.size() / 2};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::signal(SIGXFSZ, SIG_DFL);
            ::setrlimit(RLIMIT_FSIZE, &half);
            store.load(false);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the repair was not killed while copying: " << status;

        fs::path partial;
        for (const auto& name : home.files()) {
            EXPECT_FALSE(name.starts_with(store.fileName + ".corrupt-")) << name;
            if (name.starts_with("." + store.fileName + ".corrupt-")) partial = home.file(name);
        }
        ASSERT_FALSE(partial.empty()) << "the part written";
        EXPECT_EQ(fs::file_size(partial), file.size() / 2);
        EXPECT_EQ(testsupport::readText(damaged), file);

        const timespec stale[2] = {{0, 0}, {0, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, partial.c_str(), stale, 0), 0);
        EXPECT_EQ(store.load(false), store.expected(names));
        EXPECT_EQ(home.files(), (std::set<std::string>{store.fileName, store.fileName + copyName}));
        EXPECT_EQ(home.read(store.fileName + copyName), file);
    }
}

// A file left as it is keeps why, in the words of its log line, for the user to be told at the
// first change in the run, and only then; a file that is written, repaired or missing has nothing
// to tell.
TEST(Stores, AFileLeftAsItIsKeepsWhyForTheUserToBeToldOnce) {
    constexpr std::uintmax_t maxBytes = 100;
    const std::string name = "list.json";
    const std::string good = R"({"n": "kept"})", bad = R"({"n": 1})";
    // Compact within the limit, but longer than it once written out.
    const std::string wide = R"({"n":")" + std::string(80, 'w') + R"("})";
    struct Case {
        std::string what;
        std::function<void(const fs::path& file)> make;
        std::string reason;  // empty: nothing to tell
        bool deep = false;   // in a folder so deep that no copy of a damaged file can be named
        bool whole = true;   // the reason, else how it starts
    };
    const auto write = [](const std::string& text) { return [text](const fs::path& file) { std::ofstream(file) << text; }; };
    std::vector<Case> cases{
        {"no file", [](const fs::path&) {}, ""},
        {"a good file", write("[" + good + "]"), ""},
        {"a damaged file, copied", write("[" + good + "," + bad + "]"), ""},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }, "it is a folder, not a regular file"},
        {"a file above the limit", [](const fs::path& file) { std::ofstream(file) << std::string(maxBytes + 1, ' '); },
         "101 bytes, above the limit of 100 for this file"},
        {"a file of bad entries, where no copy can be kept", write("[" + bad + "]"),
         "it cannot be decoded, and no copy of it can be kept (File name too long)", true},
        {"a file with a bad entry, where no copy can be kept", write("[" + good + "," + bad + "]"),
         "it holds 1 entry that cannot be decoded (the first at index 1); kept the other 1, and no copy of it can be kept (File name too "
         "long)",
         true},
        {"a file with a bad entry, whose good ones would be too large written out", write("[" + wide + "," + bad + "]"),
         "it holds 1 entry that cannot be decoded (the first at index 1); kept the other 1, which would be larger than 100 bytes written "
         "back"},
    };
    if (::geteuid() == 0) {
        cases.push_back({"a file of another account",
                         [&](const fs::path& file) {
                             write("[" + good + "]")(file);
                             giveAway(file);
                         },
                         "it belongs to another account, uid 65534, which could have put it there; remove it, or replace it with a copy "
                         "of your own"});
        // Its words are the link check's own; the whole of them is what the log said.
        cases.push_back({"another account's link",
                         [](const fs::path& file) {
                             fs::create_symlink("elsewhere.json", file);
                             giveAway(file);
                         },
                         "Refused to follow the link \"", false, false});
    } else {
        cases.push_back({"a file its user may not read",
                         [&](const fs::path& file) {
                             write("[" + good + "]")(file);
                             fs::permissions(file, fs::perms::none);
                         },
                         "Permission denied"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto home = c.deep ? std::make_unique<DataHome>(name, PATH_MAX - copyName.size()) : std::make_unique<DataHome>();
        fs::create_directories(home->file(name).parent_path());
        c.make(home->file(name));
        testsupport::CapturingLog log;
        StoreFile file(name, "Test", maxBytes);
        std::vector<std::string> list;
        file.loadList(
            list,
            [](const nlohmann::json& entry) {
                return entry["n"].is_string() ? std::optional(entry["n"].get<std::string>()) : std::nullopt;
            },
            clockAt(now),
            [](const std::vector<std::string>& items) {
                auto array = nlohmann::ordered_json::array();
                for (const auto& item : items) array.push_back({{"n", item}});
                return array;
            });
        const auto refusal = file.refusalToTell();
        EXPECT_EQ(file.isWritable(), c.reason.empty());
        if (c.reason.empty()) {
            EXPECT_FALSE(refusal);
            continue;
        }
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->file, home->file(name));
        if (c.whole) {
            EXPECT_EQ(refusal->reason, c.reason);
        } else {
            EXPECT_TRUE(refusal->reason.starts_with(c.reason)) << refusal->reason;
        }
        // The log names the file where the reason says "it".
        EXPECT_TRUE(log.contains(refusal->reason.substr(refusal->reason.starts_with("it ") ? 3 : 0)))
            << ::testing::PrintToString(log.messages());
        EXPECT_FALSE(file.refusalToTell()) << "told once";
    }
}
