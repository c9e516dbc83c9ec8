#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::desktop {

// One pasteboard item: (type, bytes) pairs in the item's type order.
struct PasteboardItem {
    std::vector<std::pair<std::string, std::string>> typedData;
    bool operator==(const PasteboardItem&) const = default;
};

// The general pasteboard (the desktop clipboard). Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // The types of each item in order; nothing when the item list is unavailable.
    virtual std::optional<std::vector<std::vector<std::string>>> itemTypes() = 0;
    // The item's data for the type; nothing when the owner yields none.
    virtual std::optional<std::string> data(std::size_t item, const std::string& type) = 0;

    virtual void clearContents() = 0;
    virtual void setString(const std::string& text) = 0;
    virtual void writeItems(const std::vector<PasteboardItem>& items) = 0;

    // Grows with every change of the contents, by this process or another.
    virtual std::uint64_t changeCount() const = 0;

    // Whether it sees the paste target read the text put with setString();
    // whenRead() then tells when.
    virtual bool seesReads() const = 0;
    // Sends the paste stroke for the text put last, through `send` (which
    // answers whether it posted the stroke), and notes when: only a read the
    // paste target makes for that stroke counts as its read. The paste target
    // is the application the stroke goes to; another reader (a clipboard
    // history) is not it, and a read it made for the clipboard's change (a
    // program reading every new clipboard) is not the paste.
    virtual void sendPasteStroke(const std::function<bool()>& send) { send(); }
    // Calls `read` on a later turn of the event loop once the paste target
    // has read the text last put with setString() for its paste stroke and
    // has been answered; never for a text replaced since.
    virtual void whenRead(std::function<void()> read) = 0;
};

}  // namespace platform::desktop
