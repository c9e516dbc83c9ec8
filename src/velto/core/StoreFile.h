#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/desktop/JsonEntriesFile.h"
#include "velto/core/WallClock.h"

namespace velto {

// One JSON file of the application's folder ("Velto" under the data home):
// where it lies, how it is read (JsonEntriesFile), and written. Once a load has
// left the file as it is (it could not be read, was refused, or no copy of a
// damaged one could be kept), nothing is written to it for the rest of the run:
// the store's list lives in memory only, and the store keeps why.
class StoreFile {
public:
    // How deep a list entry may nest: ours nest two deep (an entry's own list of
    // phrases or its rules), and the decoders skip unknown keys, which may nest a
    // little deeper in a later version's file.
    static constexpr int maxEntryDepth = 8;

    // maxBytes: the size above which the file is refused unread.
    StoreFile(std::string fileName, std::string logCategory, std::uintmax_t maxBytes);

    // Computed on every call, so it follows the data home.
    std::filesystem::path path() const { return pathOf(fileName_); }
    // Where the store file of that name lies now.
    static std::filesystem::path pathOf(std::string_view fileName);

    using Loaded = platform::desktop::JsonEntriesFile::Loaded;
    // Reads the file as a JSON array of independent entries; decodeEntry turns
    // one element into an item or returns nullopt. An entry that does not
    // decode is skipped and logged, so one bad entry costs only itself; a copy
    // of the file is then kept all the same, so it is never overwritten unseen. A file
    // that is no array, or none of whose entries decodes, is undecodable and
    // leaves the list as it is.
    // With `encode`, a damaged file whose readable entries would not fit within maxBytes once
    // written is left as it is; without, the caller writes no more of it than fits.
    template <typename Item, typename DecodeEntry, typename Encode = std::nullptr_t>
    Loaded loadList(std::vector<Item>& list, DecodeEntry decodeEntry, const WallClock& clock, Encode encode = nullptr) {
        std::vector<Item> read;
        platform::desktop::JsonEntriesFile::FitsWhenWritten fitsWhenWritten;
        if constexpr (!std::is_null_pointer_v<Encode>) fitsWhenWritten = [&] { return fits(encode(read)); };
        auto loaded = loadEntries(
            [&](const std::string&, const nlohmann::json& element) {
                std::optional<Item> item = decodeEntry(element);
                if (item) read.push_back(std::move(*item));
                return item.has_value();
            },
            clock, fitsWhenWritten);
        if (holdsEntries(loaded)) list = std::move(read);
        return loaded;
    }
    // True when loadList replaced the list with what the file held.
    static bool holdsEntries(Loaded loaded) { return platform::desktop::JsonEntriesFile::holdsEntries(loaded); }
    // True when the caller's list may be written at once: no file, or a copy
    // of the damaged file was kept.
    static bool mayWriteReplacement(Loaded loaded) { return platform::desktop::JsonEntriesFile::mayWriteReplacement(loaded); }
    // True when a copy of the damaged file was kept: the caller writes its list
    // over the original at once.
    static bool repaired(Loaded loaded) { return platform::desktop::JsonEntriesFile::repaired(loaded); }

    // Why a load left the file as it is: the file, and the reason the log gave.
    struct Refusal {
        std::filesystem::path file;
        std::string reason;
        bool operator==(const Refusal&) const = default;
    };
    // False once a load left the file as it is.
    bool isWritable() const { return !refusal_; }
    // The refusal the first time it is asked for in the run, nothing after: a pane tells the user
    // at the first change made to the store, however often the pane is rebuilt.
    std::optional<Refusal> refusalToTell();

    // What became of a document given to write.
    enum class Saved {
        written,
        notWritten,  // the file is not writable, or encoding or writing failed (logged)
        tooLarge,    // its text would pass maxBytes: nothing written (logged), the file is as it was
    };
    // Writes the document atomically in the platform's pretty form, unless the
    // file is not writable or the text would be larger than the file may be to
    // be read back. Failures leave the old file and are logged.
    Saved write(const nlohmann::ordered_json& document) const;
    // Writes the array cut to its first elements, as many as fit within
    // maxBytes, and answers how many that is: every element when the file is
    // not written to at all (not writable, or the array cannot be encoded).
    std::size_t writeLeading(const nlohmann::ordered_json& array) const;
    // False when the file is writable and the document's text would pass maxBytes.
    bool fits(const nlohmann::ordered_json& document) const;

    void logError(const std::string& message) const;

    // Replaces the first element with the item's id; false when none has it.
    template <typename Item>
    static bool replaceById(std::vector<Item>& list, const Item& item) {
        for (auto& existing : list) {
            if (existing.id != item.id) continue;
            existing = item;
            return true;
        }
        return false;
    }

    // The edits of a store's list. Each writes the edited list, as encode
    // makes it a document, puts it in place and calls changed. A change whose
    // file would be too large to read back is refused: false, and the list
    // and the file stay as they were.
    template <typename Item, typename Encode, typename Changed>
    bool replace(std::vector<Item>& list, std::vector<Item> edited, Encode encode, Changed changed) const {
        if (write(encode(edited)) == Saved::tooLarge) return false;
        list = std::move(edited);
        changed();
        return true;
    }
    // The first item with the item's id replaced; an unknown id changes nothing.
    template <typename Item, typename Encode, typename Changed>
    bool update(std::vector<Item>& list, const Item& item, Encode encode, Changed changed) const {
        auto edited = list;
        return !replaceById(edited, item) || replace(list, std::move(edited), encode, changed);
    }
    template <typename Item, typename Encode, typename Changed>
    bool add(std::vector<Item>& list, const Item& item, Encode encode, Changed changed) const {
        auto edited = list;
        edited.push_back(item);
        return replace(list, std::move(edited), encode, changed);
    }
    // Every item with the id removed, and saved also when none had it. Refused too where what is
    // left is still too large, as a file written by hand may be once its entries are written out
    // whole; a removal kept in memory alone would come back at the next start.
    template <typename Item, typename Id, typename Encode, typename Changed>
    bool remove(std::vector<Item>& list, const Id& id, Encode encode, Changed changed) const {
        auto edited = list;
        std::erase_if(edited, [&](const Item& item) { return item.id == id; });
        return replace(list, std::move(edited), encode, changed);
    }

private:
    // The text written, unless there is none (it could not be encoded) or it is too large.
    Saved save(const std::optional<std::string>& text) const;
    Loaded loadEntries(const platform::desktop::JsonEntriesFile::DecodeEntry& decodeEntry, const WallClock& clock,
                       const platform::desktop::JsonEntriesFile::FitsWhenWritten& fitsWhenWritten);

    std::string fileName_;
    std::string logCategory_;
    std::uintmax_t maxBytes_;
    std::optional<Refusal> refusal_;
    bool refusalTold_ = false;
};

}  // namespace velto
