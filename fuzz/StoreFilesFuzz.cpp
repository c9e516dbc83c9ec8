// Links: velto_core
//
// The application's JSON stores read a file from the data folder that anyone may have edited.
// The first byte picks the store, the rest is its file. Whatever the file holds, loading it
// never crashes and leaves a file at the store's name; a copy kept of a damaged file holds every
// byte of it; what a store loads, it saves and loads again unchanged, and saving that again
// writes the same bytes. For some inputs, a long text of the input's bytes is then set through
// the store's own API to bring its file to about its limit: no file is ever written larger than
// the limit at which it is read, a change refused leaves the store and its file as they were,
// and one taken loads again as the store holds it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FuzzSupport.h"
#include "platform/text/Unicode.h"
#include "velto/core/ActionRegistry.h"
#include "velto/core/FormattingRules.h"
#include "velto/core/SpokenShortcuts.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/Vocabulary.h"

namespace {

namespace fs = std::filesystem;

const velto::WallClock fixedClock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The input's bytes repeated to that length.
std::string repeated(std::string_view bytes, std::size_t length) {
    if (bytes.empty()) bytes = "x";
    std::string text;
    text.reserve(length + bytes.size());
    while (text.size() < length) text += bytes;
    text.resize(length);
    return text;
}

// setLong(store, text) puts the text in the store through its API (in its first item, or a new
// one), and answers whether the store took it.
template <typename Make, typename Items, typename SetLong>
void growToTheLimit(const fs::path& file, std::uintmax_t maxBytes, std::string_view bytes, Make make, Items items, SetLong setLong) {
    auto store = make();
    if (!setLong(*store, std::string())) return;
    const std::uintmax_t size = fs::file_size(file);
    if (size > maxBytes) return;  // the file read was not written over: the store stays in memory
    // A few bytes short of the limit or past it, before the escapes the bytes may need.
    const int slack = bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes.back()) % 17 - 8;
    const std::string text = repeated(bytes, static_cast<std::size_t>(std::max<std::intmax_t>(0, std::intmax_t(maxBytes - size) + slack)));
    const std::string before = contents(file);
    const auto held = items(*store);
    const bool taken = setLong(*store, text);
    FUZZ_CHECK(fs::file_size(file) <= maxBytes);
    if (!taken) {
        FUZZ_CHECK(items(*store) == held);
        FUZZ_CHECK(contents(file) == before);
    } else if (platform::text::isValidUtf8(text) && contents(file) != before) {
        FUZZ_CHECK(items(*make()) == items(*store));
    }
}

// The store's file.
template <typename Make, typename Items>
fs::path roundTrip(const std::string& fileName, std::string_view bytes, Make make, Items items) {
    const fs::path folder = fuzzsupport::freshFolder("data/Velto");
    const fs::path file = folder / fileName;
    fuzzsupport::writeFile(file, bytes);

    auto first = make();
    FUZZ_CHECK(fs::is_regular_file(file));
    const fs::path aside = folder / (fileName + ".corrupt-1700000000");
    if (fs::exists(aside)) FUZZ_CHECK(contents(aside) == bytes);
    first->save();
    const std::string saved = contents(file);

    auto second = make();
    FUZZ_CHECK(contents(file) == saved);  // decoded as it is: neither set aside nor rewritten
    FUZZ_CHECK(items(*second) == items(*first));
    second->save();
    FUZZ_CHECK(contents(file) == saved);
    return file;
}

// The first item of a rule list takes the text; a list without items, a new one.
template <typename Item, typename Store, typename Items, typename Place>
bool setInFirst(Store& store, Items items, const std::string& text, Place place) {
    const auto& list = (store.*items)();
    Item item = list.empty() ? Item{} : list.front();
    place(item, text);
    if (list.empty()) return store.add(item);
    return store.update(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::scratch();
    if (size == 0) return 0;
    const std::string_view bytes = fuzzsupport::text(data + 1, size - 1);
    // Files of megabytes are slow to write: only for one input in seven or so.
    const bool grow = data[0] / 5 % 8 == 0;
    switch (data[0] % 5) {
        case 0: {
            const auto make = [] { return std::make_unique<velto::ActionRegistry>(fixedClock); };
            const auto items = [](const velto::ActionRegistry& store) { return store.actions(); };
            const fs::path file = roundTrip("actions.json", bytes, make, items);
            if (grow)
                growToTheLimit(file, velto::ActionRegistry::maxFileBytes, bytes, make, items, [](auto& store, const std::string& text) {
                    return setInFirst<velto::Action>(store, &velto::ActionRegistry::actions, text,
                                                     [](velto::Action& a, const std::string& t) { a.body = t; });
                });
            break;
        }
        case 1: {
            const auto make = [] { return std::make_unique<velto::FormattingRules>(nullptr, fixedClock); };
            const auto items = [](const velto::FormattingRules& store) { return store.profiles(); };
            const fs::path file = roundTrip("formatting.json", bytes, make, items);
            if (grow)
                growToTheLimit(file, velto::FormattingRules::maxFileBytes, bytes, make, items, [](auto& store, const std::string& text) {
                    auto profile = store.profiles().front();  // the fallback is always there
                    profile.bundleIds = {text};
                    return store.update(profile);
                });
            break;
        }
        case 2: {
            const auto make = [] { return std::make_unique<velto::SpokenShortcuts>(fixedClock); };
            const auto items = [](const velto::SpokenShortcuts& store) { return store.shortcuts(); };
            const fs::path file = roundTrip("shortcuts.json", bytes, make, items);
            if (grow)
                growToTheLimit(file, velto::SpokenShortcuts::maxFileBytes, bytes, make, items, [](auto& store, const std::string& text) {
                    return setInFirst<velto::SpokenShortcut>(store, &velto::SpokenShortcuts::shortcuts, text,
                                                             [](velto::SpokenShortcut& s, const std::string& t) { s.phrases = {t}; });
                });
            break;
        }
        case 3: {
            const auto make = [] { return std::make_unique<velto::Vocabulary>(fixedClock); };
            const auto items = [](const velto::Vocabulary& store) { return store.entries(); };
            const fs::path file = roundTrip("vocabulary.json", bytes, make, items);
            if (grow)
                growToTheLimit(file, velto::Vocabulary::maxFileBytes, bytes, make, items, [](auto& store, const std::string& text) {
                    return setInFirst<velto::VocabularyEntry>(store, &velto::Vocabulary::entries, text,
                                                              [](velto::VocabularyEntry& e, const std::string& t) { e.to = t; });
                });
            break;
        }
        default: {
            const auto make = [] { return std::make_unique<velto::TranscriptStore>(nullptr, fixedClock); };
            const auto items = [](const velto::TranscriptStore& store) { return store.entries(); };
            const fs::path file = roundTrip("transcripts.json", bytes, make, items);
            if (grow)
                growToTheLimit(file, velto::TranscriptStore::maxFileBytes, bytes, make, items, [](auto& store, const std::string& text) {
                    store.record(text, 1);
                    return !store.entries().empty() && store.entries().front().text == text;
                });
            break;
        }
    }
    return 0;
}
