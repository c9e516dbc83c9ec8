// Links: velto_core
//
// The application's JSON stores read a file from the data folder that anyone may have edited.
// The first byte picks the store, the rest is its file. Whatever the file holds, loading it
// never crashes and leaves a file at the store's name; a copy kept of a damaged file holds every
// byte of it; what a store loads, it saves and loads again unchanged, and saving that again
// writes the same bytes.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FuzzSupport.h"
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

template <typename Make, typename Items>
void roundTrip(const std::string& fileName, std::string_view bytes, Make make, Items items) {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::scratch();
    if (size == 0) return 0;
    const std::string_view bytes = fuzzsupport::text(data + 1, size - 1);
    switch (data[0] % 5) {
        case 0:
            roundTrip(
                "actions.json", bytes, [] { return std::make_unique<velto::ActionRegistry>(fixedClock); },
                [](const velto::ActionRegistry& store) { return store.actions(); });
            break;
        case 1:
            roundTrip(
                "formatting.json", bytes, [] { return std::make_unique<velto::FormattingRules>(nullptr, fixedClock); },
                [](const velto::FormattingRules& store) { return store.profiles(); });
            break;
        case 2:
            roundTrip(
                "shortcuts.json", bytes, [] { return std::make_unique<velto::SpokenShortcuts>(fixedClock); },
                [](const velto::SpokenShortcuts& store) { return store.shortcuts(); });
            break;
        case 3:
            roundTrip(
                "vocabulary.json", bytes, [] { return std::make_unique<velto::Vocabulary>(fixedClock); },
                [](const velto::Vocabulary& store) { return store.entries(); });
            break;
        default:
            roundTrip(
                "transcripts.json", bytes, [] { return std::make_unique<velto::TranscriptStore>(nullptr, fixedClock); },
                [](const velto::TranscriptStore& store) { return store.entries(); });
            break;
    }
    return 0;
}
