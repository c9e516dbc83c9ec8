#include "support/desktop/FakePasteboard.h"

#include <utility>

namespace testsupport {

void FakePasteboard::copyFromElsewhere(std::string text) {
    items = {{{stringType, std::move(text)}}};
    ++changeCount_;
}

void FakePasteboard::targetReads() {
    note("read");
    if (!strokeSent_) return;
    read_ = true;
    if (whenRead_) std::exchange(whenRead_, nullptr)();
}

void FakePasteboard::sendPasteStroke(const std::function<bool()>& send) {
    // A read the stroke brings about at once comes after it.
    strokeSent_ = true;
    if (!send()) strokeSent_ = false;
}

void FakePasteboard::whenRead(std::function<void()> read) {
    if (read_)
        read();
    else
        whenRead_ = std::move(read);
}

std::vector<platform::desktop::PasteboardItem> FakePasteboard::contents() const {
    std::vector<platform::desktop::PasteboardItem> result;
    for (const auto& item : items) {
        platform::desktop::PasteboardItem copy;
        for (const auto& [type, data] : item)
            if (data) copy.typedData.emplace_back(type, *data);
        result.push_back(std::move(copy));
    }
    return result;
}

std::optional<std::vector<std::vector<std::string>>> FakePasteboard::itemTypes() {
    if (itemListUnavailable) return std::nullopt;
    std::vector<std::vector<std::string>> types;
    for (const auto& item : items) {
        types.emplace_back();
        for (const auto& entry : item) types.back().push_back(entry.first);
    }
    return types;
}

std::optional<std::string> FakePasteboard::data(std::size_t item, const std::string& type) {
    if (item >= items.size()) return std::nullopt;
    for (const auto& [entryType, data] : items[item])
        if (entryType == type) return data;
    return std::nullopt;
}

void FakePasteboard::clearContents() {
    items.clear();
    itemListUnavailable = false;
    ++changeCount_;
    note("clear");
}

void FakePasteboard::setString(const std::string& text) {
    items.push_back({{stringType, text}});
    strokeSent_ = false;
    read_ = false;
    whenRead_ = nullptr;
    ++changeCount_;
    note("set " + text);
    if (onSet) onSet();
}

void FakePasteboard::writeItems(const std::vector<platform::desktop::PasteboardItem>& written) {
    for (const auto& item : written) {
        std::vector<Entry> entries;
        for (const auto& [type, data] : item.typedData) entries.emplace_back(type, data);
        items.push_back(std::move(entries));
    }
    ++changeCount_;
    note("write " + std::to_string(written.size()) + " items");
}

void FakePasteboard::note(std::string entry) {
    if (journal_) journal_->push_back(std::move(entry));
}

}  // namespace testsupport
