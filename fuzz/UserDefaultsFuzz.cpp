// Links: velto_core
//
// The saved settings file (defaults.json) and the hotkeys stored in it as data. Whatever the file
// holds, loading it never crashes, a copy kept of a damaged file holds every byte of it and its
// readable settings are written over it at once; settings that load are saved and load again
// unchanged; a hotkey that decodes encodes and decodes to itself. And the entry scanner every store
// reads with finds, in a document the parser takes whole, just its entries and no fault. For some
// inputs, a text of the input's bytes as long as brings the file to about its limit is then set:
// no file is ever written larger than the limit at which it is read, and a value refused is
// neither kept nor written.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "platform/desktop/JsonEntryScanner.h"
#include "platform/desktop/JsonFileUserDefaults.h"
#include "platform/text/Unicode.h"
#include "velto/core/Hotkey.h"

namespace {

namespace fs = std::filesystem;
using platform::desktop::JsonFileUserDefaults;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets a text of the input's bytes, a few bytes short of the file's limit or past it before the
// escapes they may need.
void growToTheLimit(JsonFileUserDefaults& defaults, const fs::path& file, std::string_view bytes) {
    if (!fs::exists(file)) return;
    const std::uintmax_t size = fs::file_size(file);
    if (size > JsonFileUserDefaults::maxFileBytes) return;
    const int slack = bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes.back()) % 17 - 8;
    const auto length =
        static_cast<std::size_t>(std::max<std::intmax_t>(0, std::intmax_t(JsonFileUserDefaults::maxFileBytes - size) + slack));
    std::string text;
    text.reserve(length + bytes.size() + 1);
    while (text.size() < length) text += bytes.empty() ? std::string_view("x") : bytes;
    text.resize(length);

    const std::string before = contents(file);
    const auto held = defaults.snapshot();
    const std::string key = "fuzz.long";
    defaults.setString(key, text);
    FUZZ_CHECK(fs::file_size(file) <= JsonFileUserDefaults::maxFileBytes);
    if (defaults.string(key) != text) {
        FUZZ_CHECK(defaults.snapshot() == held);
        FUZZ_CHECK(contents(file) == before);
    }
}

void checkHotkey(const platform::desktop::UserDefaultsValue& value) {
    const auto* bytes = value.asData();
    if (!bytes) return;
    auto hotkey = velto::Hotkey::fromJson(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!hotkey) return;
    auto json = hotkey->toJson();
    FUZZ_CHECK(json.has_value());
    FUZZ_CHECK(velto::Hotkey::fromJson(*json) == hotkey);
}

// How deep the containers of well-formed JSON nest.
int nesting(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\') ++at;
            if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

void checkScannerAgainstParser(std::string_view bytes) {
    using Scanner = platform::desktop::JsonEntryScanner;
    const std::string_view text = platform::text::withoutByteOrderMark(bytes);
    // JSON holds no NUL byte anywhere, while the parser takes one as the end of its input, whatever
    // the length it was given: a text with one is no document, yet the parser may take what stands
    // before it whole.
    if (text.find('\0') != std::string_view::npos) return;
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_array() && !document.is_object()) return;
    // An array's entries are objects.
    if (document.is_array() && !std::all_of(document.begin(), document.end(), [](const auto& e) { return e.is_object(); })) return;
    auto found = document.is_array() ? nlohmann::json::array() : nlohmann::json::object();
    bool faulty = false;
    const auto result = Scanner::scan(text, document.is_array() ? Scanner::Shape::array : Scanner::Shape::object,
                                      std::max(nesting(text) - 1, 1), [&](const Scanner::Entry& entry) {
                                          faulty = faulty || entry.faulty;
                                          if (entry.faulty) return;
                                          auto value = nlohmann::json::parse(entry.value, nullptr, false);
                                          if (found.is_array()) {
                                              found.push_back(std::move(value));
                                          } else {
                                              // A name written twice keeps its last value, as the parser does.
                                              found[nlohmann::json::parse(entry.name, nullptr, false).get<std::string>()] = std::move(value);
                                          }
                                      });
    FUZZ_CHECK(result.opens && result.wellFormed && !faulty);
    FUZZ_CHECK(found == document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path folder = fuzzsupport::freshFolder("config/Velto");
    const fs::path file = folder / "defaults.json";
    const std::string_view bytes = fuzzsupport::text(data, size);
    checkScannerAgainstParser(bytes);
    fuzzsupport::writeFile(file, bytes);
    const auto clock = [] { return std::int64_t{1700000000}; };

    JsonFileUserDefaults first(file, clock);
    const fs::path copy = folder / "defaults.json.corrupt-1700000000";
    if (fs::exists(copy)) FUZZ_CHECK(contents(copy) == bytes);
    if (!first.isPersistent()) return 0;  // too large to read
    auto loaded = first.snapshot();
    if (fs::exists(copy)) {
        // What was kept stands at the name: read again, it needs no repair.
        FUZZ_CHECK(JsonFileUserDefaults(file, clock).snapshot() == loaded);
        FUZZ_CHECK(!fs::exists(folder / "defaults.json.corrupt-1700000000-2"));
    }
    for (const auto& [key, value] : loaded) checkHotkey(value);

    // A new key makes the store save everything it holds.
    const std::string marker = "fuzz.saved";
    first.setString(marker, loaded.count(marker) && loaded.at(marker).asString() ? *loaded.at(marker).asString() + "!" : "yes");
    JsonFileUserDefaults second(file, clock);
    auto reloaded = second.snapshot();
    loaded.erase(marker);
    reloaded.erase(marker);
    FUZZ_CHECK(reloaded == loaded);

    // A file of a megabyte is slow to write: only for one input in 64.
    if (size % 64 == 0) growToTheLimit(second, file, bytes);
    return 0;
}
