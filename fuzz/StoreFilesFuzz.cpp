// Links: velto_core
//
// The application's JSON stores read a file from the data folder that anyone may have edited.
// The first byte picks the store, the rest is its file. Whatever the file holds, loading it
// never crashes and leaves a file at the store's name; a copy kept of a damaged file holds every
// byte of it; what a store loads, it saves and loads again unchanged, and saving that again
// writes the same bytes. No save is larger than the store's limit. And what was saved, written
// again through a file whose limit lies a few bytes above or below its size, is written whole only
// when it fits, and written entry by entry is cut to just the first entries that fit.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "FuzzSupport.h"
#include "velto/core/ActionRegistry.h"
#include "velto/core/FormattingRules.h"
#include "velto/core/JsonCoding.h"
#include "velto/core/SpokenShortcuts.h"
#include "velto/core/StoreFile.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/Vocabulary.h"

namespace {

namespace fs = std::filesystem;

const velto::WallClock fixedClock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The saved list written again through a file of a limit a few bytes around its size, as the
// input's last byte says.
void checkTheLimit(const std::string& saved, std::string_view bytes) {
    using velto::JsonCoding;
    const auto document = nlohmann::ordered_json::parse(saved, nullptr, false);
    FUZZ_CHECK(document.is_array());
    const auto text = JsonCoding::prettyPrinted(document);
    FUZZ_CHECK(text.has_value());
    const auto firstOf = [&](std::size_t count) {
        return *JsonCoding::prettyPrinted(nlohmann::ordered_json(std::vector(document.begin(), document.begin() + std::ptrdiff_t(count))));
    };
    const int slack = bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes.back()) % 17 - 8;
    // Never below an empty list's size: that much is always written.
    const auto limit =
        static_cast<std::size_t>(std::max<std::intmax_t>(std::intmax_t(firstOf(0).size()), std::intmax_t(text->size()) + slack));

    const velto::StoreFile file("limit.json", "Fuzz", limit);
    const bool fits = text->size() <= limit;
    FUZZ_CHECK((file.write(document) == velto::StoreFile::Saved::tooLarge) == !fits);
    FUZZ_CHECK(fs::exists(file.path()) == fits);
    if (fits) FUZZ_CHECK(contents(file.path()) == *text);

    const std::size_t count = file.writeLeading(document);
    FUZZ_CHECK(count <= document.size());
    FUZZ_CHECK(contents(file.path()) == firstOf(count));
    FUZZ_CHECK(fs::file_size(file.path()) <= limit);
    if (count < document.size()) FUZZ_CHECK(firstOf(count + 1).size() > limit);
}

template <typename Make, typename Items>
void roundTrip(const std::string& fileName, std::uintmax_t maxBytes, std::string_view bytes, Make make, Items items) {
    const fs::path folder = fuzzsupport::freshFolder("data/Velto");
    const fs::path file = folder / fileName;
    fuzzsupport::writeFile(file, bytes);

    auto first = make();
    FUZZ_CHECK(fs::is_regular_file(file));
    const fs::path aside = folder / (fileName + ".corrupt-1700000000");
    if (fs::exists(aside)) FUZZ_CHECK(contents(aside) == bytes);
    first->save();
    const std::string saved = contents(file);
    FUZZ_CHECK(saved.size() <= maxBytes);

    auto second = make();
    FUZZ_CHECK(contents(file) == saved);  // decoded as it is: neither set aside nor rewritten
    FUZZ_CHECK(items(*second) == items(*first));
    second->save();
    FUZZ_CHECK(contents(file) == saved);
    checkTheLimit(saved, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::scratch();
    if (size == 0) return 0;
    const std::string_view bytes = fuzzsupport::text(data + 1, size - 1);
    switch (data[0] % 5) {
        case 0:
            roundTrip(
                "actions.json", velto::ActionRegistry::maxFileBytes, bytes,
                [] { return std::make_unique<velto::ActionRegistry>(fixedClock); },
                [](const velto::ActionRegistry& store) { return store.actions(); });
            break;
        case 1:
            roundTrip(
                "formatting.json", velto::FormattingRules::maxFileBytes, bytes,
                [] { return std::make_unique<velto::FormattingRules>(nullptr, fixedClock); },
                [](const velto::FormattingRules& store) { return store.profiles(); });
            break;
        case 2:
            roundTrip(
                "shortcuts.json", velto::SpokenShortcuts::maxFileBytes, bytes,
                [] { return std::make_unique<velto::SpokenShortcuts>(fixedClock); },
                [](const velto::SpokenShortcuts& store) { return store.shortcuts(); });
            break;
        case 3:
            roundTrip(
                "vocabulary.json", velto::Vocabulary::maxFileBytes, bytes, [] { return std::make_unique<velto::Vocabulary>(fixedClock); },
                [](const velto::Vocabulary& store) { return store.entries(); });
            break;
        default:
            roundTrip(
                "transcripts.json", velto::TranscriptStore::maxFileBytes, bytes,
                [] { return std::make_unique<velto::TranscriptStore>(nullptr, fixedClock); },
                [](const velto::TranscriptStore& store) { return store.entries(); });
            break;
    }
    return 0;
}
